// Byte streams: the abstract stream, memory streams and little-endian field access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Reads up to count bytes; gives how many were read (0 at the end).
    virtual TResult<int32_t> Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; gives how many were written.
    virtual TResult<int32_t> Write(const void* buffer, int32_t count) = 0;
    // Moves the position; gives the new position.
    virtual TResult<int64_t> Seek(int64_t offset, int origin) = 0;
    // By default measured by seeking to the end and back.
    virtual TResult<int64_t> Size();

    TResult<int64_t> Position() { return Seek(0, soCurrent); }
    TStatus SetPosition(int64_t position);

    // Read or write exactly count bytes, or fail with a stream error.
    TStatus ReadBuffer(void* buffer, int32_t count);
    TStatus WriteBuffer(const void* buffer, int32_t count);
};

// The failure of a write to a stream that only reads.
TStatus WriteNotSupported();
// The failure of an operation a stream does not offer at all (a stream error "Invalid stream
// operation").
TStatus InvalidStreamOperation();

// A growable stream in memory, owning its bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int64_t> Seek(int64_t offset, int origin) override;
    TResult<int64_t> Size() override { return static_cast<int64_t>(bytes_.size()); }

    // Out of memory ends the program, so this cannot fail.
    void SetSize(int64_t size);
    void Clear();
    uint8_t* Memory() { return bytes_.data(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// A read-only stream over bytes owned by someone else (a resource, a buffer).
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, int64_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size)
    {
    }

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int64_t> Seek(int64_t offset, int origin) override;
    TResult<int64_t> Size() override { return size_; }

protected:
    // Another block of bytes, read from its start.
    void Assign(const void* data, int64_t size)
    {
        data_ = static_cast<const uint8_t*>(data);
        size_ = size;
        position_ = 0;
    }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t position_ = 0;
};

// The next size bytes of another stream, read in place through the caller's buffers: a
// window opened where the source stands, which never holds more than a read asks for.
// Reads stop at the window's end; a source that ends before it is a stream error.
class TStreamWindow : public TStream {
public:
    TStreamWindow(TStream& source, int64_t size);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;  // read-only
    // Moves inside the window (and the source with it).
    TResult<int64_t> Seek(int64_t offset, int origin) override;
    TResult<int64_t> Size() override { return size_; }

private:
    TStream& source_;
    int64_t size_;
    int64_t position_ = 0;
};

// Counts what is written and keeps nothing (checks that decode without a copy). Past limit
// bytes a write fails, as on a full disk, so that a decompression bomb stops there.
class TCountingStream : public TStream {
public:
    explicit TCountingStream(int64_t limit = INT64_MAX) : limit_(limit) {}

    TResult<int32_t> Read(void*, int32_t) override { return 0; }
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    // Only reports the count; there is nothing to move through.
    TResult<int64_t> Seek(int64_t, int) override { return written_; }
    int64_t Written() const { return written_; }

private:
    int64_t limit_;
    int64_t written_ = 0;
};

// Target of a seek from origin; a stream error for an unknown origin or a negative result.
TResult<int64_t> SeekTarget(int64_t offset, int origin, int64_t position, int64_t size);

// The bytes from the stream's position to its end.
TResult<int64_t> BytesLeft(TStream& stream);

// Copies source into target in 61440-byte pieces until a read returns nothing. A target that
// takes fewer bytes than it is given fails with a stream error "Stream write error".
constexpr int32_t kCopyPieceSize = 61440;
TStatus CopyStreamData(TStream& source, TStream& target);
// The same through the caller's buffer of kCopyPieceSize bytes.
TStatus CopyStreamData(TStream& source, TStream& target, uint8_t* buffer);

// Little-endian fields, as every file of the program stores its integers.
TStatus ReadUInt8(TStream& stream, uint8_t& value);
TStatus ReadUInt16(TStream& stream, uint16_t& value);
TStatus ReadInt16(TStream& stream, int16_t& value);
TStatus ReadUInt32(TStream& stream, uint32_t& value);
TStatus ReadInt32(TStream& stream, int32_t& value);
TStatus ReadDouble(TStream& stream, double& value);
TStatus WriteUInt8(TStream& stream, uint8_t value);
TStatus WriteUInt16(TStream& stream, uint16_t value);
TStatus WriteInt16(TStream& stream, int16_t value);
TStatus WriteUInt32(TStream& stream, uint32_t value);
TStatus WriteInt32(TStream& stream, int32_t value);
TStatus WriteDouble(TStream& stream, double value);

// Length-prefixed strings: a 16-bit little-endian length, then that many bytes.
TStatus ReadStreamString(TStream& stream, std::string& text);
TStatus WriteStreamString(TStream& stream, const std::string& text);

// Big-endian 32-bit words, as the halves of a cipher block are stored.
inline uint32_t LoadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}
