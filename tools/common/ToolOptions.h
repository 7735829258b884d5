// The options every command-line tool of the project answers alike, whatever its commands:
// "-h" and "--help" print its usage, "--version" its name and version, both on standard
// output with exit code 0, as scripts and package managers expect of a tool.
#pragma once

#include <string>

// The version of the setup program's own version information: the tools are released with it.
#include "ybResIDs.h"

inline bool IsHelpOption(const std::string& arg)
{
    return arg == "-h" || arg == "--help";
}

// "ybpack (Zembrin Setup) 1.0.0", a line.
inline std::string VersionText(const char* tool)
{
    return std::string(tool) + " (Zembrin Setup) " YB_VERSION_TEXT "\n";
}
