// The file system on POSIX systems, for the native tools and tests.
#include "rtl/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "rtl/Text.h"
#include "rtl/posix/Paths.h"

namespace {

// Follows symbolic links: a link to a file counts as that file, and a link to nothing as missing.
bool Stat(const std::string& path, struct stat& info)
{
    return ::stat(NativePath(path).c_str(), &info) == 0;
}

constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970 as a date-time

// Adds the zone's offset at that moment, then turns seconds into days. With an offset of 7200,
// second 36000 becomes 43200 / 86400 = 0.5, so the result is 25569.5, noon on 1 January 1970.
TDateTime FromLocalSeconds(time_t seconds)
{
    struct tm local;
    localtime_r(&seconds, &local);
    return kUnixEpochDays + static_cast<double>(seconds + local.tm_gmtoff) / 86400.0;
}

}  // namespace

bool FileExists(const std::string& path)
{
    struct stat info;
    return Stat(path, info) && S_ISREG(info.st_mode);
}

bool FolderExistsOnDisk(const std::string& path)
{
    struct stat info;
    return Stat(path, info) && S_ISDIR(info.st_mode);
}

// Makes one level only: false when the parent is missing or the path already exists.
bool CreateFolder(const std::string& path) { return ::mkdir(NativePath(path).c_str(), 0755) == 0; }
// Fails on a folder that is not empty.
bool RemoveFolder(const std::string& path) { return ::rmdir(NativePath(path).c_str()) == 0; }
bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to)
{
    // Like MoveFile: an existing target is not replaced.
    if (FileExists(to) || FolderExistsOnDisk(to))
        return false;
    // POSIX rename would silently replace an existing file, hence the test before it.
    return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

TStatus RaiseSystemError(const std::string& context, uint32_t code)
{
    // Code 0 has no system text and takes the general cause instead. On Linux code 2 gives "2: No
    // such file or directory."
    const std::string cause =
        code == 0 ? NoSystemCause() : Format("%u: %s.", static_cast<unsigned>(code), std::strerror(static_cast<int>(code)));
    return Raise(TErrorKind::OSError, WithCause(context, cause), code);
}

// To be read right after the failing call, before another one changes errno.
uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

// Adds write permission for the owner and keeps the other permission bits: 0444 becomes 0644. The
// mask drops the file type, which st_mode also holds.
bool SetArchiveAttributeOnly(const std::string& path)
{
    struct stat info;
    return Stat(path, info) && ::chmod(NativePath(path).c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

std::string SystemTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so the folder has at least one character when back() looks
    // at it.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

TDateTime LocalNow()
{
    return FromLocalSeconds(std::time(nullptr));
}

std::string LocalDateTimeText()
{
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return std::string(text, length);
}

void SetFileDate(const std::string& path, TDateTime localTime)
{
    // Local date-time to seconds since the epoch, rounded down to two seconds.
    const double localSeconds = (localTime - kUnixEpochDays) * 86400.0;
    // The offset depends on the moment sought, so it is looked up as if the local time were UTC
    // and then subtracted. With an offset of 7200, local second 43200 becomes 36000, the reverse
    // of FromLocalSeconds.
    time_t guess = static_cast<time_t>(localSeconds);
    struct tm local;
    localtime_r(&guess, &local);
    time_t seconds = static_cast<time_t>(localSeconds - static_cast<double>(local.tm_gmtoff));
    seconds -= seconds % 2;
    // The access time and the modification time are set alike.
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(NativePath(path).c_str(), times);
}

TDateTime FileDate(const std::string& path)
{
    struct stat info;
    // 0.0 stands for a file whose date cannot be read.
    return Stat(path, info) ? FromLocalSeconds(info.st_mtime) : 0.0;
}
