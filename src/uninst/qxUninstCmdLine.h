// The command line of qxUninst.exe: [/silent] INFOFILE.
#pragma once

#include <string>

struct TUninstSwitches {
    bool Silent = false;   // /silent, in any letter case: no window, a log beside the file
    std::string InfoPath;  // the uninstall information file
    std::string Error;     // why the line cannot be used; empty when it can
};

// Reads a whole command line as the system hands it over, the program's own name first;
// quotes hold blanks. Exactly one information file must be named.
TUninstSwitches ParseUninstCommandLine(const std::string& commandLine);

// What the program says when its command line cannot be used.
extern const char* const kUninstUsage;
