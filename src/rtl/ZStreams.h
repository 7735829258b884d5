// zlib streams: deflating what is written, inflating what is read (zlib format, RFC 1950).
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/Streams.h"

struct z_stream_s;

// Deflates what is written to it (zlib format, level 6 unless given, window 15, memory
// level 8) and appends the output to target, through a 65536-byte buffer. The output is the
// same however the input is cut into writes.
class TZCompressionStream : public TStream {
public:
    explicit TZCompressionStream(TStream& target, int level = 6);
    ~TZCompressionStream() override;

    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int32_t> Read(void* buffer, int32_t count) override;    // "Invalid stream operation"
    TResult<int64_t> Seek(int64_t offset, int origin) override;     // "Invalid stream operation"

    int64_t BytesIn() const;
    // Writes the end of the zlib stream to the target; nothing may be written afterwards.
    TStatus Finish();

private:
    TStatus FlushOutput();

    TStream& target_;
    std::unique_ptr<z_stream_s> zstream_;
    std::unique_ptr<uint8_t[]> output_;
    int initResult_;
    bool finished_ = false;
};

// Inflates a zlib stream read from source, always from the source's start, in blocks of up
// to 65536 bytes. Corrupt or truncated data fails with a decompression error "error" with
// zlib's own message as its cause.
class TZDecompressionStream : public TStream {
public:
    explicit TZDecompressionStream(TStream& source);
    ~TZDecompressionStream() override;

    // Starts over on another zlib stream, keeping the inflate state and the input buffer.
    TStatus Restart(TStream& source);

    // Fewer bytes than asked at the end of the compressed data.
    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;  // "Invalid stream operation"
    TResult<int64_t> Seek(int64_t offset, int origin) override;          // "Invalid stream operation"

private:
    TStatus Refill();

    TStream* source_;
    std::unique_ptr<z_stream_s> zstream_;
    std::unique_ptr<uint8_t[]> input_;
    int64_t sourcePosition_ = 0;
    int initResult_;
    bool ended_ = false;
};
