// The file system on Windows.
#include "rtl/FileSystem.h"

#include <windows.h>

#include "rtl/win/Handles.h"
#include "rtl/win/LocalTime.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// A path whose attributes cannot be read gives false for both kinds, so a false FileExists does
// not mean that the name is free: it may belong to a folder.
bool HasAttributes(const std::string& path, bool folder)
{
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// Only changes the representation, without any time zone shift: local time in gives local time
// out. A day has 24 * 60 * 60 * 10,000,000 = 864000000000 ticks, so noon on 30 December 1899
// becomes 0.5.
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

// The inverse of FromSystemTime, again without a zone shift.
SYSTEMTIME ToSystemTime(TDateTime value)
{
    ULARGE_INTEGER ticks;
    // The sum must not be negative, as a cast of such a value to an unsigned type is undefined;
    // the earliest date-time is therefore -109205, which gives tick 0.
    ticks.QuadPart = static_cast<ULONGLONG>((value + 109205.0) * 864000000000.0 + 0.5);
    FILETIME fileTime;
    fileTime.dwLowDateTime = ticks.LowPart;
    fileTime.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME time;
    FileTimeToSystemTime(&fileTime, &time);
    return time;
}

}  // namespace

// The system applies the zone offset in force now, not the one of the date itself, so a summer
// time converted in winter gets the winter offset. The value in utc counts only when the result is
// true.
bool LocalDateTimeToFileTime(TDateTime localTime, FILETIME& utc)
{
    const SYSTEMTIME local = ToSystemTime(localTime);
    FILETIME localFile;
    return SystemTimeToFileTime(&local, &localFile) && LocalFileTimeToFileTime(&localFile, &utc);
}

bool FileExists(const std::string& path) { return HasAttributes(path, false); }
bool FolderExistsOnDisk(const std::string& path) { return HasAttributes(path, true); }
// Makes the last folder of the path only: it fails when the parent is missing or the folder
// already exists.
bool CreateFolder(const std::string& path) { return CreateDirectoryW(Wide(path), nullptr) != 0; }
// Fails on a folder that still has something in it.
bool RemoveFolder(const std::string& path) { return RemoveDirectoryW(Wide(path)) != 0; }
bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path)) != 0; }
// Fails when the target exists; nothing is overwritten.
bool RenameFile(const std::string& from, const std::string& to) { return MoveFileW(Wide(from), Wide(to)) != 0; }

TStatus RaiseSystemError(const std::string& context, uint32_t code) { return RaiseOSError(context, code); }
// Must be asked right after the failed call, before another system call replaces the code.
uint32_t LastSystemError() { return GetLastError(); }

// Replaces the whole attribute set, so read-only, hidden and system marks are cleared as well.
bool SetArchiveAttributeOnly(const std::string& path)
{
    return SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_ARCHIVE) != 0;
}

// The result ends in a backslash, so a file name can be appended directly.
std::string SystemTempFolder()
{
    std::string folder = QueryText([](wchar_t* buffer, DWORD size) -> DWORD { return GetTempPathW(size, buffer); });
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
    wchar_t date[128], time[128];
    const int dateLength = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128);
    const int timeLength = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 128);
    // Both lengths include the closing zero, so a date of 10 characters returns 11 and 10 are
    // converted; a failed call returns 0 and leaves its part empty.
    return Narrow(date, dateLength > 0 ? dateLength - 1 : 0) + " " + Narrow(time, timeLength > 0 ? timeLength - 1 : 0);
}

// Does its best and reports nothing: on a failure the file keeps its date.
void SetFileDate(const std::string& path, TDateTime localTime)
{
    const SYSTEMTIME local = ToSystemTime(localTime);
    FILETIME localFile, utcFile;
    WORD dosDate, dosTime;
    // The way through DOS time and back brings the time to that format's two-second steps; a date
    // outside its range, such as one before 1980, ends here.
    if (!SystemTimeToFileTime(&local, &localFile) || !FileTimeToDosDateTime(&localFile, &dosDate, &dosTime) ||
        !DosDateTimeToFileTime(dosDate, dosTime, &localFile) || !LocalFileTimeToFileTime(&localFile, &utcFile))
        return;
    // Share mode 0 makes this fail while anyone else has the file open.
    TFileHandle file(CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Only the last-write time is given; the null pointers leave the creation and access times
    // alone.
    if (file)
        SetFileTime(file.Get(), nullptr, nullptr, &utcFile);
}

// The last-write time in local time; 0.0 stands for a failure.
TDateTime FileDate(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME localFile;
    SYSTEMTIME local;
    if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &localFile) || !FileTimeToSystemTime(&localFile, &local))
        return 0.0;
    return FromSystemTime(local);
}
