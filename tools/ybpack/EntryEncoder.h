// Encodes the files of a package one by one: the stored form of each (zlib or as it is, then
// encrypted) and its table entry, read piece by piece from the file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "setup/ybHeader.h"

// One file to pack.
struct TPackFile {
    std::string name;  // relative to its target folder
    std::vector<uint8_t> data;  // the bytes, unless sourcePath names a file to read them from
    bool compress = true;
    int32_t folderIndex = -1;
    int level = -1;  // zlib level of this file; -1 takes the package's
    std::string sourcePath{};  // read piece by piece while the package is written
    // Its size when it was looked at, for plans and progress reports; with sourcePath it is
    // also the size the file must have when it is read.
    int64_t sourceSize = 0;
};

// Told about the work while a package is written.
class TPackObserver {
public:
    virtual ~TPackObserver() = default;
    virtual void FileStarted(const TPackFile&) {}
    // More bytes of the current file were read.
    virtual void BytesRead(int64_t) {}
    virtual void FileDone(const TPackFile&, const TFileInfo&) {}
};

// zlib-compresses data at the given level.
std::vector<uint8_t> CompressData(const std::vector<uint8_t>& data, int level);

// Copies the bytes of a file, open as source, into sink piece by piece, telling observer.
// They must be exactly size, the file's size when it was opened: a file that ends early or
// goes on changed while it was read, and raises EError naming path.
void CopySourceBytes(TStream& source, int64_t size, const std::string& path, TStream& sink,
                     TPackObserver* observer = nullptr);

// A file up to this size is deflated once, into memory, to see whether zlib makes it
// smaller; a larger one is deflated twice (first only to count the bytes), so that memory
// does not grow with the file. The threads encode ahead only files within this size too, so
// only the writer ever deflates a file twice.
constexpr int64_t kHeldFileSize = int64_t(16) << 20;

// Writes the stored form of one file to output and fills its table entry: its zlib stream
// when compression is asked and the stream takes less room in the package than the bytes
// as they are (an archive, an image or a tiny file would only grow), else the bytes as they
// are; then encrypted from a fresh cipher when a password is given (zero-padded to whole
// blocks). The form taken depends only on the file's bytes, so the package does not depend
// on who encodes it. heldSize is kHeldFileSize except in tests.
void EncodeFileTo(const TPackFile& file, const std::string& password, int level, TStream& output, TFileInfo& entry,
                  TPackObserver* observer = nullptr, int64_t heldSize = kHeldFileSize);
std::vector<uint8_t> EncodeFile(const TPackFile& file, const std::string& password, int level, TFileInfo& entry);

// Writes the file as one zlib stream, whatever it gives: the form of the DLLs that travel as
// resources of their own, which the setup program always inflates.
void DeflateFileTo(const TPackFile& file, int level, TStream& output);

// Appends what is written to a vector the caller owns: an encoded file goes straight into
// it, without the copy and the doubling of a memory stream.
class TAppendStream : public TStream {
public:
    explicit TAppendStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int32_t> Read(void*, int32_t) override { return InvalidStreamOperation(); }
    TResult<int64_t> Seek(int64_t, int origin) override;

private:
    std::vector<uint8_t>& bytes_;
};

// The planned size of a file (for budgets and progress).
int64_t PlannedSize(const TPackFile& file);
