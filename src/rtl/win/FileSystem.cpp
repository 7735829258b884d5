// The file system on Windows.
#include "rtl/FileSystem.h"

#include <windows.h>

#include "rtl/win/Handles.h"
#include "rtl/win/LocalTime.h"
#include "rtl/win/OSError.h"

namespace {

bool HasAttributes(const std::string& path, bool folder)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

TDateTime FromSystemTime(const SYSTEMTIME& time)
{
    FILETIME fileTime;
    SystemTimeToFileTime(&time, &fileTime);
    ULARGE_INTEGER ticks;
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    // FILETIME counts 100 ns from 1 January 1601, which is date-time -109205.
    return static_cast<double>(ticks.QuadPart) / 864000000000.0 - 109205.0;
}

SYSTEMTIME ToSystemTime(TDateTime value)
{
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>((value + 109205.0) * 864000000000.0 + 0.5);
    FILETIME fileTime;
    fileTime.dwLowDateTime = ticks.LowPart;
    fileTime.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME time;
    FileTimeToSystemTime(&fileTime, &time);
    return time;
}

}  // namespace

bool LocalDateTimeToFileTime(TDateTime localTime, FILETIME& utc)
{
    const SYSTEMTIME local = ToSystemTime(localTime);
    FILETIME localFile;
    return SystemTimeToFileTime(&local, &localFile) && LocalFileTimeToFileTime(&localFile, &utc);
}

bool FileExists(const std::string& path) { return HasAttributes(path, false); }
bool FolderExistsOnDisk(const std::string& path) { return HasAttributes(path, true); }
bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
bool RemoveFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }
bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }
bool RenameFile(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

TStatus RaiseSystemError(const std::string& context, uint32_t code) { return RaiseOSError(context, code); }
uint32_t LastSystemError() { return GetLastError(); }

bool SetArchiveAttributeOnly(const std::string& path)
{
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE) != 0;
}

std::string SystemTempFolder()
{
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer - 1, buffer);
    std::string folder(buffer, length > 0 && length < sizeof buffer ? length : 0);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

TDateTime LocalNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FromSystemTime(now);
}

std::string LocalDateTimeText()
{
    char date[128], time[128];
    const int dateLength = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
    const int timeLength = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
    return std::string(date, dateLength > 0 ? dateLength - 1 : 0) + " " +
           std::string(time, timeLength > 0 ? timeLength - 1 : 0);
}

void SetFileDate(const std::string& path, TDateTime localTime)
{
    const SYSTEMTIME local = ToSystemTime(localTime);
    FILETIME localFile, utcFile;
    WORD dosDate, dosTime;
    if (!SystemTimeToFileTime(&local, &localFile) || !FileTimeToDosDateTime(&localFile, &dosDate, &dosTime) ||
        !DosDateTimeToFileTime(dosDate, dosTime, &localFile) || !LocalFileTimeToFileTime(&localFile, &utcFile))
        return;
    TFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file)
        SetFileTime(file.Get(), nullptr, nullptr, &utcFile);
}

TDateTime FileDate(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME localFile;
    SYSTEMTIME local;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &localFile) || !FileTimeToSystemTime(&localFile, &local))
        return 0.0;
    return FromSystemTime(local);
}
