// zlib streams and the compression filter of storage members.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/qxsPipe.h"

struct z_stream_s;

// Deflates what is written to it (zlib format, level 6, window 15, memory level 8) and
// appends the output to target, through a 65536-byte buffer.
class TZCompressionStream : public TStream {
public:
    explicit TZCompressionStream(TStream& target);
    ~TZCompressionStream() override;

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override;    // "Invalid stream operation"
    int64_t Seek(int64_t offset, int origin) override;     // "Invalid stream operation"

    int64_t BytesIn() const;
    // Writes the end of the zlib stream to the target; nothing may be written afterwards.
    void Finish();

private:
    void FlushOutput();

    TStream& target_;
    std::unique_ptr<z_stream_s> zstream_;
    std::unique_ptr<uint8_t[]> output_;
    bool finished_ = false;
};

// Inflates a zlib stream read from source, always from the source's start, in blocks of up
// to 65536 bytes. Corrupt or truncated data raises EStreamError "error".
class TZDecompressionStream : public TStream {
public:
    explicit TZDecompressionStream(TStream& source);
    ~TZDecompressionStream() override;

    // Fewer bytes than asked at the end of the compressed data.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;  // "Invalid stream operation"
    int64_t Seek(int64_t offset, int origin) override;          // "Invalid stream operation"

private:
    void Refill();

    TStream& source_;
    std::unique_ptr<z_stream_s> zstream_;
    std::unique_ptr<uint8_t[]> input_;
    int64_t sourcePosition_ = 0;
    bool ended_ = false;
};

// The outermost filter: holds a member's whole compressed form in memory. InSize counts the
// plain bytes, OutSize the compressed ones; an empty member stores no zlib bytes at all.
class TZipFilter : public TDataFilter {
public:
    explicit TZipFilter(std::unique_ptr<TDataFilter> inner);
    ~TZipFilter() override;
    static std::unique_ptr<TDataFilter> Create(std::unique_ptr<TDataFilter> inner);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    void Open(uint8_t mode) override;
    void Flush() override;

private:
    void FinishCompression();
    void LoadCompressedMember();

    std::unique_ptr<TMemoryStream> memory_;
    std::unique_ptr<TZCompressionStream> compressor_;
    std::unique_ptr<TZDecompressionStream> decompressor_;
};
