#include "uninst/qxUninstCmdLine.h"

#include "rtl/Text.h"
#include "run/ybCommandLine.h"

const char* const kUninstUsage = "qxUninst.exe [/silent] INFOFILE";

TUninstSwitches ParseUninstCommandLine(const std::string& commandLine)
{
    TUninstSwitches switches;
    int files = 0;
    for (const std::string& word : CommandLineWords(commandLine)) {
        if (SameText(word, "/silent")) {
            switches.Silent = true;
        } else if (!word.empty() && word[0] == '/') {
            switches.Error = "Unknown switch \"" + word + "\"";
        } else if (!word.empty()) {
            switches.InfoPath = word;
            ++files;
        }
    }
    if (switches.Error.empty() && files != 1)
        switches.Error = files == 0 ? "No uninstall information file is named" : "More than one file is named";
    return switches;
}
