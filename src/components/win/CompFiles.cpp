/*
 * Answers the component checks from the system itself: whether a file is there, and which version
 * its version resource states.
 */
#include "components/win/CompFiles.h"

#include <windows.h>

#include <vector>

#include "rtl/FileSystem.h"
#include "rtl/win/WideText.h"

TFileVersion ReadFileVersion(const std::string& path)
{
    TFileVersion version;
    DWORD handle = 0;
    const TWideText widePath(path);
    const DWORD size = GetFileVersionInfoSizeW(widePath, &handle);
    if (size == 0)
        return version;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoW(widePath, 0, size, data.data()) &&
        VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        // Each DWORD packs two numbers, high word first: 0x00050002 gives Major 5 and Minor 2.
        // info points into data, so the numbers are copied out before the buffer goes.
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
