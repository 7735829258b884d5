// Windows paths on POSIX: a backslash separates folders as a slash does.
#pragma once

#include <string>

inline std::string NativePath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}
