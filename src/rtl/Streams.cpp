#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"

int64_t TStream::Size()
{
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count)
{
    if (count > 0 && Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

void RaiseWriteNotSupported()
{
    throw EStreamError("Stream write not supported");
}

int64_t SeekTarget(int64_t offset, int origin, int64_t position, int64_t size)
{
    int64_t target;
    switch (origin) {
    case soBeginning: target = offset; break;
    case soCurrent: target = position + offset; break;
    case soEnd: target = size + offset; break;
    default: throw EStreamError("Stream seek error");
    }
    if (target < 0)
        throw EStreamError("Stream seek error");
    return target;
}

// Copies what is left between position and size, at most count bytes.
static int32_t ReadAt(const uint8_t* data, int64_t size, int64_t& position, void* buffer, int32_t count)
{
    if (count <= 0 || position >= size)
        return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
    std::memcpy(buffer, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    return ReadAt(bytes_.data(), Size(), position_, buffer, count);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t end = position_ + count;
    if (end > Size())
        bytes_.resize(static_cast<size_t>(end));
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin)
{
    position_ = SeekTarget(offset, origin, position_, Size());
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear()
{
    bytes_.clear();
    position_ = 0;
}

int32_t TReadOnlyMemoryStream::Read(void* buffer, int32_t count)
{
    return ReadAt(data_, size_, position_, buffer, count);
}

int32_t TReadOnlyMemoryStream::Write(const void*, int32_t)
{
    RaiseWriteNotSupported();
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, int origin)
{
    position_ = SeekTarget(offset, origin, position_, size_);
    return position_;
}

TStreamWindow::TStreamWindow(TStream& source, int64_t size)
    : source_(source), start_(source.Position()), size_(std::max<int64_t>(size, 0))
{
}

int32_t TStreamWindow::Read(void* buffer, int32_t count)
{
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), size_ - position_));
    if (wanted <= 0)
        return 0;
    const int32_t n = source_.Read(buffer, wanted);
    if (n != wanted)
        throw EStreamError("Stream read error");
    position_ += n;
    return n;
}

int32_t TStreamWindow::Write(const void*, int32_t)
{
    RaiseWriteNotSupported();
}

int64_t TStreamWindow::Seek(int64_t offset, int origin)
{
    const int64_t target = SeekTarget(offset, origin, position_, size_);
    if (target != position_) {
        source_.SetPosition(start_ + target);
        position_ = target;
    }
    return position_;
}

int32_t TCountingStream::Write(const void*, int32_t count)
{
    if (count <= 0)
        return 0;
    written_ += count;
    if (written_ > limit_)
        throw EStreamError("Stream write error");
    return count;
}

static uint64_t ReadLittleEndian(TStream& stream, int width)
{
    uint8_t bytes[8];
    stream.ReadBuffer(bytes, width);
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

static void WriteLittleEndian(TStream& stream, uint64_t value, int width)
{
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    stream.WriteBuffer(bytes, width);
}

uint8_t ReadUInt8(TStream& stream) { return static_cast<uint8_t>(ReadLittleEndian(stream, 1)); }
uint16_t ReadUInt16(TStream& stream) { return static_cast<uint16_t>(ReadLittleEndian(stream, 2)); }
int16_t ReadInt16(TStream& stream) { return static_cast<int16_t>(ReadUInt16(stream)); }
uint32_t ReadUInt32(TStream& stream) { return static_cast<uint32_t>(ReadLittleEndian(stream, 4)); }
int32_t ReadInt32(TStream& stream) { return static_cast<int32_t>(ReadUInt32(stream)); }

double ReadDouble(TStream& stream)
{
    const uint64_t bits = ReadLittleEndian(stream, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteUInt8(TStream& stream, uint8_t value) { WriteLittleEndian(stream, value, 1); }
void WriteUInt16(TStream& stream, uint16_t value) { WriteLittleEndian(stream, value, 2); }
void WriteInt16(TStream& stream, int16_t value) { WriteUInt16(stream, static_cast<uint16_t>(value)); }
void WriteUInt32(TStream& stream, uint32_t value) { WriteLittleEndian(stream, value, 4); }
void WriteInt32(TStream& stream, int32_t value) { WriteUInt32(stream, static_cast<uint32_t>(value)); }

void WriteDouble(TStream& stream, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(stream, bits, 8);
}
