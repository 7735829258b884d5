#include "components/win/CompFiles.h"

#include <windows.h>

#include <vector>

#include "rtl/FileSystem.h"

TFileVersion ReadFileVersion(const std::string& path)
{
    TFileVersion version;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return version;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path.c_str(), 0, size, data.data()) &&
        VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) && info &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        version.Major = HIWORD(info->dwFileVersionMS);
        version.Minor = LOWORD(info->dwFileVersionMS);
        version.Release = HIWORD(info->dwFileVersionLS);
        version.Build = LOWORD(info->dwFileVersionLS);
    }
    return version;
}

bool TSystemFileProbe::Exists(const std::string& path) const
{
    return FileExists(path);
}
