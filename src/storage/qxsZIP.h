// The compression filter of storage members.
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/ZStreams.h"
#include "storage/qxsPipe.h"

// Compresses a member being written: Write, then Finish once after the last byte.
class TMemberCompressor {
public:
    virtual ~TMemberCompressor() = default;
    virtual TStatus Write(const void* buffer, int32_t count) = 0;
    virtual TStatus Finish() = 0;
};

// The compressor of members being written. Two libraries define it: yb_storage_write with
// zlib's deflate, for the programs that write storage files, and yb_storage_readonly, which
// refuses, for the programs that only read them and so carry no deflate code. A program
// links one of the two.
TStatus CreateMemberCompressor(TStream& target, std::unique_ptr<TMemberCompressor>& compressor);

// The outermost filter. Writing, it holds the member's whole compressed form in memory until
// the flush; reading, it inflates the compressed bytes as they come from the inner filter,
// through fixed buffers. InSize counts the plain bytes, OutSize the compressed ones; an empty
// member stores no zlib bytes at all.
class TZipFilter : public TDataFilter {
public:
    explicit TZipFilter(std::unique_ptr<TDataFilter> inner);
    ~TZipFilter() override;
    static std::unique_ptr<TDataFilter> Create(std::unique_ptr<TDataFilter> inner);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TStatus Open(uint8_t mode) override;
    TStatus Flush() override;
    // The zlib stream must end right after the plain size, its check value matching.
    TStatus CheckReadComplete() override;

private:
    TStatus FinishCompression();

    std::unique_ptr<TMemoryStream> memory_;
    std::unique_ptr<TMemberCompressor> compressor_;
    bool wroteBytes_ = false;
    std::unique_ptr<TStream> compressed_;  // reading: the inner filter's bytes, piece by piece
    std::unique_ptr<TZDecompressionStream> decompressor_;
};
