// The uninstall information file as the uninstaller reads it: the lines of its sections,
// taken as the system's profile functions take them, without judging what they name.
#pragma once

#include <string>
#include <vector>

#include "install/qxUninstInt.h"
#include "rtl/Errors.h"

// The file is not an uninstall information file at all: nothing may be removed.
class EUninstInfoError : public EError {
public:
    using EError::EError;
};

struct TUninstInfo {
    std::string ProgramName;
    std::string AfterUninstall;
    std::string AfterUninstallParams;
    std::vector<std::string> Files;         // in file order
    std::vector<std::string> Folders;       // in file order: parents before children
    std::vector<TIniEntry> Registry;        // root\key, then "*" or the name of one value
    std::vector<TIniEntry> UninstallKeys;   // root\key of the registration, "*"
    std::vector<std::string> UnreadLines;   // lines that say nothing usable, with the reason
};

// Reads the text of an information file. Raises EUninstInfoError when the text holds binary
// data or has no "General" section: no setup wrote it.
TUninstInfo ParseUninstInfo(const std::string& text);
