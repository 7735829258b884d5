/*
 * Implements streams over memory, a bounded window onto another stream and a byte counter, plus
 * the exact-count, field, string and copy helpers built on their virtual Read, Write and Seek.
 * Failures are returned as TResult or TStatus values, and YB_TRY passes them up from each step.
 * The memory streams and the window share one seek calculation, which permits positions past the
 * end, so their reads must cope with them.
 */
#include "rtl/Streams.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rtl/Errors.h"

namespace {

TStatus StreamFailure(const char* message)
{
    return Raise(TErrorKind::StreamError, message);
}

}  // namespace

TResult<int64_t> TStream::Size()
{
    // The position is saved first because measuring moves the stream to its end; the last seek
    // restores it, and if that fails no size is given.
    const TResult<int64_t> position = Seek(0, soCurrent);
    YB_TRY(position);
    const TResult<int64_t> size = Seek(0, soEnd);
    YB_TRY(size);
    YB_TRY(Seek(*position, soBeginning));
    return size;
}

TStatus TStream::SetPosition(int64_t position)
{
    return Seek(position, soBeginning).Status();
}

TStatus TStream::ReadBuffer(void* buffer, int32_t count)
{
    if (count <= 0)
        return TStatus::Success();
    const TResult<int32_t> n = Read(buffer, count);
    YB_TRY(n);
    // Read is asked just once, so a short count is an error even if more bytes could follow. The
    // bytes that did arrive are already in buffer.
    if (*n != count)
        return StreamFailure("Stream read error");
    return TStatus::Success();
}

TStatus TStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count <= 0)
        return TStatus::Success();
    const TResult<int32_t> n = Write(buffer, count);
    YB_TRY(n);
    if (*n != count)
        return StreamFailure("Stream write error");
    return TStatus::Success();
}

TStatus WriteNotSupported()
{
    return StreamFailure("Stream write not supported");
}

TStatus InvalidStreamOperation()
{
    return StreamFailure("Invalid stream operation");
}

TResult<int64_t> SeekTarget(int64_t offset, int origin, int64_t position, int64_t size)
{
    // From soEnd an offset of -4 in a 10-byte stream gives 6. Only negative targets are refused;
    // one past the end is valid.
    int64_t target;
    switch (origin) {
    case soBeginning: target = offset; break;
    case soCurrent: target = position + offset; break;
    case soEnd: target = size + offset; break;
    default: return StreamFailure("Stream seek error");
    }
    if (target < 0)
        return StreamFailure("Stream seek error");
    return target;
}

// Moves position to a seek's target, when there is one.
static TResult<int64_t> MoveTo(int64_t& position, TResult<int64_t> target)
{
    if (target)
        position = *target;
    return target;
}

// Copies what is left between position and size, at most count bytes.
static int32_t ReadAt(const uint8_t* data, int64_t size, int64_t& position, void* buffer, int32_t count)
{
    // A seek may have left position past size, which counts as the end here instead of giving a
    // negative length to copy.
    if (count <= 0 || position >= size)
        return 0;
    // The minimum is taken in 64 bits before narrowing, so a remainder too large for int32_t is
    // not cut off; the result is at most count and fits.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position));
    std::memcpy(buffer, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

TResult<int32_t> TMemoryStream::Read(void* buffer, int32_t count)
{
    return ReadAt(bytes_.data(), static_cast<int64_t>(bytes_.size()), position_, buffer, count);
}

TResult<int32_t> TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // After a seek past the end, resize fills the gap with zeros: size 4, position 10 and count 2
    // give 12 bytes, with 4 to 9 zero. It must come before the copy, since growing can move the
    // bytes to new memory.
    const int64_t end = position_ + count;
    if (end > static_cast<int64_t>(bytes_.size()))
        bytes_.resize(static_cast<size_t>(end));
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

TResult<int64_t> TMemoryStream::Seek(int64_t offset, int origin)
{
    return MoveTo(position_, SeekTarget(offset, origin, position_, static_cast<int64_t>(bytes_.size())));
}

void TMemoryStream::SetSize(int64_t size)
{
    bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    // Pulls the position back when the stream shrinks, so that the next write continues at the new
    // end and leaves no gap.
    position_ = std::min(position_, static_cast<int64_t>(bytes_.size()));
}

void TMemoryStream::Clear()
{
    bytes_.clear();
    position_ = 0;
}

TResult<int32_t> TReadOnlyMemoryStream::Read(void* buffer, int32_t count)
{
    return ReadAt(data_, size_, position_, buffer, count);
}

TResult<int32_t> TReadOnlyMemoryStream::Write(const void*, int32_t)
{
    return WriteNotSupported();
}

TResult<int64_t> TReadOnlyMemoryStream::Seek(int64_t offset, int origin)
{
    return MoveTo(position_, SeekTarget(offset, origin, position_, size_));
}

// A negative size makes an empty window. The source is neither read nor moved here.
TStreamWindow::TStreamWindow(TStream& source, int64_t size) : source_(source), size_(std::max<int64_t>(size, 0)) {}

TResult<int32_t> TStreamWindow::Read(void* buffer, int32_t count)
{
    // Caps the request at the window's end: size 100, position 90 and count 30 ask the source for
    // 10 bytes. A position past the end leaves a negative remainder, hence the test for zero or
    // less.
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), size_ - position_));
    if (wanted <= 0)
        return 0;
    const TResult<int32_t> n = source_.Read(buffer, wanted);
    YB_TRY(n);
    // The request already fits the window, so a short read is reported as an error and not passed
    // on as a normal end.
    if (*n != wanted)
        return StreamFailure("Stream read error");
    position_ += *n;
    return n;
}

TResult<int32_t> TStreamWindow::Write(const void*, int32_t)
{
    return WriteNotSupported();
}

TResult<int64_t> TStreamWindow::Seek(int64_t offset, int origin)
{
    const TResult<int64_t> target = SeekTarget(offset, origin, position_, size_);
    YB_TRY(target);
    // Relative to where the source stands, which the window alone moves: opening the window
    // needs no position of the source, and so cannot fail.
    if (*target != position_) {
        YB_TRY(source_.Seek(*target - position_, soCurrent));
        // Updated only after the source has moved, so a failed seek leaves both where they were.
        // Going from 10 to 4 moves the source by -6.
        position_ = *target;
    }
    return position_;
}

TResult<int32_t> TCountingStream::Write(const void*, int32_t count)
{
    if (count <= 0)
        return 0;
    // Counted before the limit is tested: exactly limit bytes pass, and the block that exceeds it
    // is still included in Written. Every later write of one byte or more then fails too.
    written_ += count;
    if (written_ > limit_)
        return StreamFailure("Stream write error");
    return count;
}

namespace {

// A field of width bytes read into value as its type's bytes (every type here is as wide as
// the field); value is left alone when the read fails.
template <typename T>
TStatus ReadLittleEndian(TStream& stream, T& value)
{
    uint8_t bytes[sizeof(T)];
    YB_TRY(stream.ReadBuffer(bytes, sizeof(T)));
    uint64_t bits = 0;
    // Starts with the last byte, the most significant one, so the bytes 34 12 become 0x1234.
    for (int i = sizeof(T) - 1; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    std::memcpy(&value, &bits, sizeof(T));  // the low bytes: the hosts are little-endian
    return TStatus::Success();
}

template <typename T>
TStatus WriteLittleEndian(TStream& stream, T value)
{
    uint64_t bits = 0;
    // Copying the bytes keeps a double's bit pattern, where a cast to an integer would convert its
    // value.
    std::memcpy(&bits, &value, sizeof(T));
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return stream.WriteBuffer(bytes, sizeof(T));
}

}  // namespace

TStatus ReadUInt8(TStream& stream, uint8_t& value) { return ReadLittleEndian(stream, value); }
TStatus ReadUInt16(TStream& stream, uint16_t& value) { return ReadLittleEndian(stream, value); }
TStatus ReadInt16(TStream& stream, int16_t& value) { return ReadLittleEndian(stream, value); }
TStatus ReadUInt32(TStream& stream, uint32_t& value) { return ReadLittleEndian(stream, value); }
TStatus ReadInt32(TStream& stream, int32_t& value) { return ReadLittleEndian(stream, value); }
TStatus ReadDouble(TStream& stream, double& value) { return ReadLittleEndian(stream, value); }
TStatus WriteUInt8(TStream& stream, uint8_t value) { return WriteLittleEndian(stream, value); }
TStatus WriteUInt16(TStream& stream, uint16_t value) { return WriteLittleEndian(stream, value); }
TStatus WriteInt16(TStream& stream, int16_t value) { return WriteLittleEndian(stream, value); }
TStatus WriteUInt32(TStream& stream, uint32_t value) { return WriteLittleEndian(stream, value); }
TStatus WriteInt32(TStream& stream, int32_t value) { return WriteLittleEndian(stream, value); }
TStatus WriteDouble(TStream& stream, double value) { return WriteLittleEndian(stream, value); }

TStatus ReadStreamString(TStream& stream, std::string& text)
{
    uint16_t length = 0;
    YB_TRY(ReadUInt16(stream, length));
    // The 16-bit length limits this to 65535 bytes. At length 0 ReadBuffer returns at once without
    // touching the stream. When the read fails, the old text is already gone.
    text.assign(length, '\0');
    return stream.ReadBuffer(&text[0], length);
}

TStatus WriteStreamString(TStream& stream, const std::string& text)
{
    const uint16_t length = static_cast<uint16_t>(text.size());
    YB_TRY(WriteUInt16(stream, length));
    return stream.WriteBuffer(text.data(), length);
}

TResult<int64_t> BytesLeft(TStream& stream)
{
    const TResult<int64_t> size = stream.Size();
    YB_TRY(size);
    const TResult<int64_t> position = stream.Position();
    YB_TRY(position);
    // Negative if the stream stands past its end: size 10 and position 12 give -2.
    return *size - *position;
}

TStatus CopyStreamData(TStream& source, TStream& target)
{
    // The unique_ptr frees the buffer on every return, a failed copy included.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyPieceSize]);
    return CopyStreamData(source, target, buffer.get());
}

TStatus CopyStreamData(TStream& source, TStream& target, uint8_t* buffer)
{
    int32_t n;
    do {
        // Copying starts where both streams stand. A short read does not end the loop, only an
        // empty one does, and that last n of 0 is still handed to target.Write, which has to
        // answer 0.
        const TResult<int32_t> read = source.Read(buffer, kCopyPieceSize);
        YB_TRY(read);
        n = *read;
        const TResult<int32_t> written = target.Write(buffer, n);
        YB_TRY(written);
        // Every byte must arrive: a target that takes fewer (a full disk) ends the copy.
        if (*written != n)
            return StreamFailure("Stream write error");
    } while (n > 0);
    return TStatus::Success();
}
