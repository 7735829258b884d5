#include "EntryEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "crypto/qxStream.h"
#include "ToolErrors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "rtl/ZStreams.h"

int64_t PlannedSize(const TPackFile& file)
{
    return file.sourcePath.empty() ? static_cast<int64_t>(file.data.size()) : file.sourceSize;
}

std::vector<uint8_t> CompressData(const std::vector<uint8_t>& data, int level)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw EError("Compression failed");
    out.resize(size);
    return out;
}

namespace {

constexpr int32_t kPiece = 1 << 16;

// Encrypts what is written in chained whole blocks; Finish pads the last block with zeros.
class TEncryptingStream : public TStream {
public:
    TEncryptingStream(TStream& target, const std::string& password) : target_(target), buffer_(kPiece)
    {
        cipher_.SetKey(password);
    }

    TResult<int32_t> Write(const void* data, int32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min(count - done, kPiece - used_);
            std::memcpy(buffer_.data() + used_, bytes + done, static_cast<size_t>(n));
            used_ += n;
            done += n;
            if (used_ == kPiece)
                YB_TRY(Flush(kPiece));
        }
        written_ += count;
        return count;
    }
    TResult<int32_t> Read(void*, int32_t) override { return InvalidStreamOperation(); }
    TResult<int64_t> Seek(int64_t, int origin) override
    {
        if (origin != soCurrent)
            return InvalidStreamOperation();
        return written_;
    }

    void Finish()
    {
        const int32_t padded = (used_ + 7) / 8 * 8;
        std::memset(buffer_.data() + used_, 0, static_cast<size_t>(padded - used_));
        Check(Flush(padded));
    }
    int64_t Written() const { return written_; }

private:
    TStatus Flush(int32_t count)
    {
        cipher_.Encrypt(buffer_.data(), count);
        used_ = 0;
        return target_.WriteBuffer(buffer_.data(), count);
    }

    TStream& target_;
    TBlowfish cipher_;
    std::vector<uint8_t> buffer_;
    int32_t used_ = 0;
    int64_t written_ = 0;
};

// Copies the file's bytes into sink piece by piece; returns how many there were.
int64_t CopyFileBytes(const TPackFile& file, TStream& sink, TPackObserver* observer)
{
    if (file.sourcePath.empty()) {
        Check(sink.WriteBuffer(file.data.data(), static_cast<int32_t>(file.data.size())));
        if (observer)
            observer->BytesRead(static_cast<int64_t>(file.data.size()));
        return static_cast<int64_t>(file.data.size());
    }
    TFileStream source;
    Check(source.Open(file.sourcePath, TFileMode::OpenRead));
    // The size the loader saw planned the work (what threads hold, the 32-bit limit): a file
    // that changed since is as inconsistent as one that changes while it is read.
    const int64_t size = Check(source.Size());
    if (size != file.sourceSize)
        throw EError(Format("%s changed while it was packed: it had %s bytes when the files were listed and %s "
                            "when it was opened",
                            file.sourcePath.c_str(), std::to_string(file.sourceSize).c_str(),
                            std::to_string(size).c_str()));
    if (size > INT32_MAX)
        throw EError(file.sourcePath + " is larger than 2 GB");
    CopySourceBytes(source, size, file.sourcePath, sink, observer);
    return size;
}

// Deflates the file's bytes into sink as one zlib stream; returns how many there were.
int64_t DeflateFileBytes(const TPackFile& file, int level, TStream& sink, TPackObserver* observer)
{
    TZCompressionStream deflater(sink, level);
    const int64_t total = CopyFileBytes(file, deflater, observer);
    Check(deflater.Finish());
    return total;
}

// The room length bytes of an entry take in the package: encryption pads them to whole
// cipher blocks.
int64_t StoredLength(int64_t length, bool encrypted)
{
    return encrypted ? (length + 7) / 8 * 8 : length;
}

// Tells the observer of a file read twice (once to learn whether zlib makes it smaller, once
// into the package) half of its bytes on each read, so that the progress moves on evenly.
class TTwoReadsObserver : public TPackObserver {
public:
    TTwoReadsObserver(TPackObserver* target, int64_t size) : target_(target), size_(size) {}

    void SecondRead()
    {
        second_ = true;
        read_ = 0;
    }
    void BytesRead(int64_t count) override
    {
        read_ += count;
        const int64_t due = second_ ? size_ / 2 + (read_ - read_ / 2) : read_ / 2;
        if (target_ && due > told_)
            target_->BytesRead(due - told_);
        told_ = std::max(told_, due);
    }

private:
    TPackObserver* target_;
    int64_t size_;
    bool second_ = false;
    int64_t read_ = 0, told_ = 0;
};

}  // namespace

void CopySourceBytes(TStream& source, int64_t size, const std::string& path, TStream& sink, TPackObserver* observer)
{
    std::vector<uint8_t> buffer(kPiece);
    int64_t total = 0;
    for (;;) {
        // At the end one byte more is asked for, which a file that grew still has.
        const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kPiece, size - total + 1));
        const int32_t n = Check(source.Read(buffer.data(), wanted));
        if (n == 0)
            break;
        total += n;
        if (total > size)
            throw EError(Format("%s changed while it was packed: it had %s bytes when it was opened, and more could "
                                "be read",
                                path.c_str(), std::to_string(size).c_str()));
        Check(sink.WriteBuffer(buffer.data(), n));
        if (observer)
            observer->BytesRead(n);
    }
    if (total != size)
        throw EError(Format("%s changed while it was packed: it had %s bytes when it was opened, and only %s could be "
                            "read",
                            path.c_str(), std::to_string(size).c_str(), std::to_string(total).c_str()));
}

void EncodeFileTo(const TPackFile& file, const std::string& password, int level, TStream& output, TFileInfo& entry,
                  TPackObserver* observer, int64_t heldSize)
{
    if (observer)
        observer->FileStarted(file);
    entry.Name = file.name;
    entry.FolderIndex = file.folderIndex;
    entry.CipherSize = 0;
    const int fileLevel = file.level >= 0 ? file.level : level;
    const bool encrypted = !password.empty();
    // zlib's attempt decides the form. A file within heldSize keeps its zlib stream in memory
    // and is read again only when stored as it is; a larger one is deflated only to count the
    // bytes first, and read again into the package in the form that won.
    bool compressed = false;
    std::vector<uint8_t> held;  // the zlib stream of a file within heldSize
    int64_t size = 0;
    TTwoReadsObserver twice(observer, PlannedSize(file));
    TPackObserver* writeObserver = observer;  // told of the bytes read into the package
    if (file.compress && PlannedSize(file) <= heldSize) {
        TAppendStream stream(held);
        size = DeflateFileBytes(file, fileLevel, stream, observer);
        compressed = StoredLength(static_cast<int64_t>(held.size()), encrypted) < StoredLength(size, encrypted);
        // Its memory goes before the file is read again.
        if (!compressed)
            std::vector<uint8_t>().swap(held);
        writeObserver = nullptr;
    } else if (file.compress) {
        TCountingStream counter;
        size = DeflateFileBytes(file, fileLevel, counter, &twice);
        compressed = StoredLength(counter.Written(), encrypted) < StoredLength(size, encrypted);
        twice.SecondRead();
        writeObserver = &twice;
    }
    entry.Compressed = compressed;
    const auto writeStored = [&](TStream& sink) {
        if (compressed && !held.empty())
            Check(sink.WriteBuffer(held.data(), static_cast<int32_t>(held.size())));
        else if (compressed)
            size = DeflateFileBytes(file, fileLevel, sink, writeObserver);
        else
            size = CopyFileBytes(file, sink, writeObserver);
    };
    const int64_t start = Check(output.Position());
    if (!encrypted) {
        writeStored(output);
    } else {
        TEncryptingStream encrypter(output, password);
        writeStored(encrypter);
        encrypter.Finish();
        if (encrypter.Written() > INT32_MAX)
            throw EError("The stored form of " + file.name + " is larger than 2 GB");
        entry.CipherSize = static_cast<int32_t>(encrypter.Written());
    }
    const int64_t stored = Check(output.Position()) - start;
    if (stored > INT32_MAX)
        throw EError("The stored form of " + file.name + " is larger than 2 GB");
    entry.ExtractedSize = static_cast<int32_t>(size);
    entry.StoredSize = static_cast<int32_t>(stored);
    if (observer)
        observer->FileDone(file, entry);
}

std::vector<uint8_t> EncodeFile(const TPackFile& file, const std::string& password, int level, TFileInfo& entry)
{
    std::vector<uint8_t> bytes;
    TAppendStream stream(bytes);
    EncodeFileTo(file, password, level, stream, entry);
    return bytes;
}

void DeflateFileTo(const TPackFile& file, int level, TStream& output)
{
    DeflateFileBytes(file, level, output, nullptr);
}

TResult<int32_t> TAppendStream::Write(const void* buffer, int32_t count)
{
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), data, data + count);
    return count;
}

TResult<int64_t> TAppendStream::Seek(int64_t, int origin)
{
    if (origin != soCurrent)
        return InvalidStreamOperation();
    return static_cast<int64_t>(bytes_.size());
}
