// A stream on a file of the local file system. Implemented once per platform.
#pragma once

#include <functional>
#include <string>

#include "rtl/Streams.h"

enum class TFileMode {
    OpenRead,       // existing file, read only
    OpenReadWrite,  // existing file, read and write
    Create,         // new or truncated file, read and write
    CreateNew,      // new file only, read and write; fails where anything stands already
};

enum class TFileShare {
    DenyNone,   // others may read and write
    DenyWrite,  // others may read
    Exclusive,  // no other access
};

class TFileStream : public TStream {
public:
    TFileStream();
    ~TFileStream() override;

    // Fails with an OS error carrying the system's code when the file cannot be opened.
    TStatus Open(const std::string& path, TFileMode mode, TFileShare share = TFileShare::DenyWrite);

    // Both fail with an OS error carrying the system's code when the file system refuses;
    // a write that cannot take every byte (a full disk) is such a refusal.
    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int64_t> Seek(int64_t offset, int origin) override;
    // Cuts or extends the file at size.
    TStatus SetSize(int64_t size);
    // Closes the file, failing when the system reports that its bytes did not all arrive.
    // A file that is only read or abandoned may leave this to the destructor.
    TStatus Close();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    // A HANDLE on Windows, a file descriptor elsewhere.
    intptr_t handle_;
};

// Hands every block of the file to take, in order, through one fixed buffer (shared for
// reading, closed to writers).
TStatus ReadFileBlocks(const std::string& path, const std::function<void(const char* data, size_t size)>& take);

// Whole-file helpers for tools and tests.
TStatus ReadFileText(const std::string& path, std::string& bytes);
TStatus WriteFileText(const std::string& path, const std::string& bytes);
