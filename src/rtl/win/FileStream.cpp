// The file stream on Windows.
#include "rtl/FileStream.h"

#include <windows.h>

#include <utility>

#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

// The stream stores its handle as an integer, so each Win32 call turns it back into a HANDLE here.
static HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Names what other openers may do while this stream holds the file; with 0, a second open of it
// fails.
static DWORD ShareFlags(TFileShare share)
{
    switch (share) {
    case TFileShare::DenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case TFileShare::DenyWrite: return FILE_SHARE_READ;
    case TFileShare::Exclusive: return 0;
    }
    // A value outside the enumeration gets the strictest sharing.
    return 0;
}

// INVALID_HANDLE_VALUE, not null, marks a stream without a file; Close and the destructor test for
// it.
TFileStream::TFileStream() : handle_(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {}

TStatus TFileStream::Open(const std::string& path, TFileMode mode, TFileShare share)
{
    // Kept for the messages of later failures, when the caller's path is no longer at hand.
    path_ = path;
    const DWORD access = mode == TFileMode::OpenRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Create empties a file that exists, CreateNew fails on one, and the other modes need one to
    // be there.
    const DWORD disposition = mode == TFileMode::Create      ? CREATE_ALWAYS
                              : mode == TFileMode::CreateNew ? CREATE_NEW
                                                             : OPEN_EXISTING;
    HANDLE file = CreateFileW(Wide(path), access, ShareFlags(share), nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return RaiseLastOSError("Cannot open file \"" + path + "\"");
    handle_ = reinterpret_cast<intptr_t>(file);
    return TStatus::Success();
}

TFileStream::~TFileStream()
{
    // An abandoned file: whoever still wanted its bytes has called Close and heard of errors.
    if (AsHandle(handle_) != INVALID_HANDLE_VALUE)
        CloseHandle(AsHandle(handle_));
}

// The handle is taken out of the stream before it is closed, so a second Close succeeds without
// doing anything and the destructor does not close it again, even when CloseHandle fails.
TStatus TFileStream::Close()
{
    HANDLE file = AsHandle(std::exchange(handle_, reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)));
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file))
        return RaiseLastOSError("Cannot close file \"" + path_ + "\"");
    return TStatus::Success();
}

namespace {

TStatus SeekFailure()
{
    return Raise(TErrorKind::StreamError, "Stream seek error");
}

}  // namespace

// Returns the bytes actually read, which may be fewer than count; 0 for a positive count means the
// end of the file.
TResult<int32_t> TFileStream::Read(void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0)
        return 0;
    // A failed read is not the end of the file: the bytes after it would be silently lost.
    if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(count), &done, nullptr))
        return RaiseOSError("Cannot read file \"" + path_ + "\"", GetLastError());
    return static_cast<int32_t>(done);
}

TResult<int32_t> TFileStream::Write(const void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0)
        return 0;
    if (!WriteFile(AsHandle(handle_), buffer, static_cast<DWORD>(count), &done, nullptr))
        return RaiseOSError("Cannot write file \"" + path_ + "\"", GetLastError());
    // WriteFile can succeed with fewer bytes than asked; that counts as a full disk, so a
    // successful result means that the whole buffer was taken.
    if (done != static_cast<DWORD>(count))
        return RaiseOSError("Cannot write file \"" + path_ + "\"", ERROR_DISK_FULL);
    return static_cast<int32_t>(done);
}

TResult<int64_t> TFileStream::Seek(int64_t offset, int origin)
{
    // Indexed by origin, so the order here must follow the values from soBeginning to soEnd.
    static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (origin < soBeginning || origin > soEnd)
        return SeekFailure();
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(AsHandle(handle_), distance, &result, method[origin]))
        return SeekFailure();
    // The new position from the start of the file, whatever the origin: Seek(0, soEnd) returns the
    // file's size.
    return result.QuadPart;
}

TStatus TFileStream::SetSize(int64_t size)
{
    // SetEndOfFile cuts or extends the file at its current position, so the stream moves there
    // first and stays at the new end.
    YB_TRY(SetPosition(size));
    if (!SetEndOfFile(AsHandle(handle_)))
        return RaiseLastOSError("Cannot resize file \"" + path_ + "\"");
    return TStatus::Success();
}
