/*
 * Finds setup.exe beside the running program through /proc/self/exe, or falls back to the bare
 * name when that fails.
 */
#include "Embed.h"

#include <unistd.h>

std::string DefaultSetupProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "setup.exe";
    std::string folder(path, static_cast<size_t>(length));
    folder.resize(folder.find_last_of('/') + 1);
    return folder + "setup.exe";
}
