// The file stream on POSIX systems, for the native tools and tests.
#include "rtl/FileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "rtl/posix/Paths.h"

// Create empties an existing file, while CreateNew fails if the path exists. The return after the
// switch covers values outside the enumeration with the mode that cannot change a file.
static int OpenFlags(TFileMode mode)
{
    switch (mode) {
    case TFileMode::OpenRead: return O_RDONLY;
    case TFileMode::OpenReadWrite: return O_RDWR;
    case TFileMode::Create: return O_RDWR | O_CREAT | O_TRUNC;
    case TFileMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

static TStatus RaiseFileError(const char* doing, const std::string& path, int error)
{
    return RaiseSystemError(Format("Cannot %s file \"%s\"", doing, path.c_str()), static_cast<uint32_t>(error));
}

static TStatus SeekFailure()
{
    return Raise(TErrorKind::StreamError, "Stream seek error");
}

// -1 marks a stream without an open file; the destructor and Close both test for it.
TFileStream::TFileStream() : handle_(-1) {}

TStatus TFileStream::Open(const std::string& path, TFileMode mode, TFileShare share)
{
    // Kept for the messages of later failures, when only the descriptor is at hand.
    path_ = path;
    // O_CLOEXEC keeps the descriptor from programs started later. The permissions 0644, less the
    // umask, count only when the file is created.
    const int fd = ::open(NativePath(path).c_str(), OpenFlags(mode) | O_CLOEXEC, 0644);
    if (fd < 0)
        return RaiseFileError("open", path, errno);
    // Advisory only: the closest POSIX comes to an exclusive share mode.
    if (share == TFileShare::Exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno. LOCK_NB makes a lock held elsewhere an
        // immediate failure instead of a wait.
        const int error = errno;
        ::close(fd);
        return RaiseFileError("open", path, error);
    }
    // Stored only once the lock is held, so a failed Open leaves no closed descriptor behind in
    // handle_.
    handle_ = fd;
    return TStatus::Success();
}

// An error from close is lost here; a caller that needs to know of it calls Close first.
TFileStream::~TFileStream()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

TStatus TFileStream::Close()
{
    const int fd = static_cast<int>(handle_);
    // Cleared before closing, so that neither a second Close nor the destructor closes the same
    // number again, even when close fails.
    handle_ = -1;
    if (fd >= 0 && ::close(fd) != 0)
        return RaiseFileError("close", path_, errno);
    return TStatus::Success();
}

TResult<int32_t> TFileStream::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // May give fewer bytes than asked, and gives 0 at the end of the file; neither is an error.
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, static_cast<size_t>(count));
    if (n < 0)
        return RaiseFileError("read", path_, errno);
    return static_cast<int32_t>(n);
}

TResult<int32_t> TFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const ssize_t n = ::write(static_cast<int>(handle_), buffer, static_cast<size_t>(count));
    if (n < 0)
        return RaiseFileError("write", path_, errno);
    // A partial write sets no errno, so it is reported as a full disk. The bytes that did fit stay
    // in the file.
    if (n != count)
        return RaiseFileError("write", path_, ENOSPC);
    return static_cast<int32_t>(n);
}

TResult<int64_t> TFileStream::Seek(int64_t offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < soBeginning || origin > soEnd)
        return SeekFailure();
    // The origin is the index into the table, so the range check has to come first. The result is
    // the new position counted from the file's start.
    const off_t result = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence[origin]);
    if (result < 0)
        return SeekFailure();
    return static_cast<int64_t>(result);
}

// Growing the file fills the new part with zeros; the current position does not move in either
// case.
TStatus TFileStream::SetSize(int64_t size)
{
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
        return RaiseFileError("resize", path_, errno);
    return TStatus::Success();
}
