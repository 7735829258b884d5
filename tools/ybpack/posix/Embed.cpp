#include "Embed.h"

#include <unistd.h>

#include "rtl/Errors.h"

namespace {

[[noreturn]] void NeedWindows()
{
    throw EError("Adding resources to a setup program needs the Windows build of ybpack; "
                 "on Linux run it under Wine with scripts/pack.sh, or write --module or --package here");
}

}  // namespace

void AddResources(const std::string&, const std::vector<TRcData>&)
{
    NeedWindows();
}

void EmbedResources(const std::string&, const std::string&, const std::vector<TRcData>&)
{
    NeedWindows();
}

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
