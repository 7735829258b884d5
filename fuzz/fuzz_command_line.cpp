// The command line of setup.exe comes from whoever starts it: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/ybCommandLine.h"
#include "install/NameRules.h"

namespace {

bool HasQuote(const std::string& text) { return text.find('"') != std::string::npos; }

// The switches written back as a command line, every value quoted.
std::string Rebuild(const TSetupSwitches& s)
{
    std::string line = "setup.exe \"" + s.ModulePath + "\"";
    if (s.Silent)
        line += " /S";
    if (s.ShowHelp)
        line += " /?";
    if (s.HasTargetFolder)
        line += " \"/D=" + s.TargetFolder + "\"";
    if (s.HasLogFile)
        line += " \"/LOG=" + s.LogFile + "\"";
    if (s.HasPasswordFile)
        line += " \"/PASSWORDFILE=" + s.PasswordFile + "\"";
    return line;
}

bool Same(const TSetupSwitches& a, const TSetupSwitches& b)
{
    return a.ModulePath == b.ModulePath && a.Silent == b.Silent && a.ShowHelp == b.ShowHelp &&
           a.HasTargetFolder == b.HasTargetFolder && a.TargetFolder == b.TargetFolder &&
           a.HasLogFile == b.HasLogFile && a.LogFile == b.LogFile && a.HasPasswordFile == b.HasPasswordFile &&
           a.PasswordFile == b.PasswordFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const TSetupSwitches parsed = ParseCommandLine(line);
    // Quotes only group; no value keeps one, and none is longer than the line.
    for (const std::string* value : {&parsed.ModulePath, &parsed.TargetFolder, &parsed.LogFile, &parsed.PasswordFile})
        if (HasQuote(*value) || value->size() > line.size())
            __builtin_trap();
    // Written back with every value quoted, the switches read the same.
    if (!Same(parsed, ParseCommandLine(Rebuild(parsed))))
        __builtin_trap();
    // Any text may be offered as a target folder.
    TargetFolderRefusal(line);
    TargetFolderRefusal(parsed.TargetFolder);
    return 0;
}
