// The tools' command line, in UTF-8 like every name and text they handle.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name. Windows gives argv in the ANSI code page, which
// cannot hold every file name: there they are read from the wide command line instead.
std::vector<std::string> ToolArguments(int argc, char** argv);
