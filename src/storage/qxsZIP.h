// The compression filter of storage members.
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/ZStreams.h"
#include "storage/qxsPipe.h"

// The outermost filter. Writing, it holds the member's whole compressed form in memory until
// the flush; reading, it inflates the compressed bytes as they come from the inner filter,
// through fixed buffers. InSize counts the plain bytes, OutSize the compressed ones; an empty
// member stores no zlib bytes at all.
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

    std::unique_ptr<TMemoryStream> memory_;
    std::unique_ptr<TZCompressionStream> compressor_;
    std::unique_ptr<TStream> compressed_;  // reading: the inner filter's bytes, piece by piece
    std::unique_ptr<TZDecompressionStream> decompressor_;
};
