// The uninstall information file as the uninstaller reads it: the lines of its sections,
// taken as the system's profile functions take them, without judging what they name.
#pragma once

#include <string>
#include <vector>

#include "install/qxUninstInt.h"
#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "rtl/Text.h"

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

// The longest line kept; a longer one is not read (no path or registry name comes near it).
constexpr size_t kMaxUninstInfoLine = 32768;

// Reads an information file line by line through fixed buffers: a file in UTF-16 (after its
// byte-order mark) as such, any other in the ANSI code page, its lines through decode (none:
// as they are). Fails with an
// UninstInfoError when it holds binary data or has no "General" section (no setup wrote it:
// nothing may be removed), and with the stream's error when it cannot be read. info is left
// as it was on failure.
TStatus ReadUninstInfo(TStream& source, TUninstInfo& info, TTextDecoder decode = nullptr);
// The same for the text of a file.
TStatus ParseUninstInfo(const std::string& text, TUninstInfo& info, TTextDecoder decode = nullptr);
