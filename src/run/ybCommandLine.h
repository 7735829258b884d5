// The command line of setup.exe: the package module and the switches of an unattended
// deployment (silent run, target folder, log file, password file, the list of switches).
#pragma once

#include <string>

#include "rtl/Errors.h"
#include <vector>

struct TSetupSwitches {
    // The first argument that is no switch: the module whose package is installed; empty for
    // the program's own package.
    std::string ModulePath;
    bool Silent = false;    // /S: silent whatever the package asks for
    bool ShowHelp = false;  // /?: the list of switches
    bool HasTargetFolder = false;
    std::string TargetFolder;  // /D=FOLDER, in place of the default folder and the folder dialog
    bool HasLogFile = false;
    std::string LogFile;  // /LOG=FILE
    bool HasPasswordFile = false;
    std::string PasswordFile;  // /PASSWORDFILE=FILE: the package password is its first line
};

// Reads a whole command line as the system hands it over, the program's own name first.
// Arguments are separated by blanks; double quotes hold blanks and are dropped, anywhere in
// an argument. Switches are recognised in any letter case and only in their exact forms;
// anything else is an argument. A /D= whose text has no quote runs on over the words that
// follow it up to the next switch or the end of the line, so that an unquoted folder with
// blanks is taken whole. A switch given twice counts as given last.
TSetupSwitches ParseCommandLine(const std::string& commandLine);

// The arguments after the program's own name, split and unquoted as ParseCommandLine does.
std::vector<std::string> CommandLineWords(const std::string& commandLine);

// The package password from the file named with /PASSWORDFILE=: its first line, without
// the line break. Only the start of the file is read, whatever its size. Fails with the
// cause when the file cannot be read.
TStatus ReadPasswordFile(const std::string& path, std::string& password);

// The list of switches that /? shows.
extern const char* const kSwitchesHelp;
