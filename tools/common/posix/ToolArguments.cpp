// Linux gives the arguments as the bytes they were typed in: UTF-8.
#include "ToolArguments.h"

std::vector<std::string> ToolArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}
