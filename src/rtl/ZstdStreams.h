// zstd streams: decoding a sequence of zstd frames (RFC 8878) read from another stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "rtl/Streams.h"

struct ZSTD_DCtx_s;
struct ZSTD_outBuffer_s;

// The largest window a frame may ask for: the decoder holds one window of output, so this
// bounds its memory (about 8.3 MB with its tables and a block of input).
constexpr uint64_t kZstdWindowLimit = uint64_t(1) << 23;

// Decodes the zstd frames read from source, from where it stands, one after another,
// through a fixed 64 KB input buffer: decodedSize bytes in all, which the frames must hold
// exactly, and the source must end where the last of them ends (a stream cut at a frame's
// end, or one with more frames or bytes after it, is refused). Each frame must carry its
// checksum, which is checked when its last block is decoded, and may ask for a window of at
// most kZstdWindowLimit; a skippable frame is refused (it carries no checksum). The read that
// hands out the last byte also checks the last frame's checksum and the source's end. Every
// failure is a decompression error "Cannot decode the zstd stream" with zstd's own words or
// the broken rule as its cause; after one the stream stays failed.
class TZstdDecodeStream : public TStream {
public:
    TZstdDecodeStream(TStream& source, int64_t decodedSize);
    ~TZstdDecodeStream() override;

    // Fewer bytes than asked only at the end of the last frame.
    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;  // "Invalid stream operation"
    TResult<int64_t> Seek(int64_t offset, int origin) override;          // "Invalid stream operation"

    // The frames decoded and checked whole so far.
    int64_t FramesChecked() const { return framesChecked_; }
    // The bytes the decoder holds now (its context, window and tables) and the input buffer.
    size_t MemoryInUse() const;

private:
    struct TContextDeleter {
        void operator()(ZSTD_DCtx_s* context) const;
    };

    TStatus Fail(const char* cause);
    TStatus Refill();
    TStatus StartFrame();
    TStatus DecodeStep(ZSTD_outBuffer_s& output);
    TStatus DecodeInto(void* buffer, int32_t count);
    TStatus CheckEnd();

    TStream& source_;
    int64_t decodedSize_;
    int64_t produced_ = 0;
    std::unique_ptr<ZSTD_DCtx_s, TContextDeleter> context_;
    std::unique_ptr<uint8_t[]> input_;
    size_t inputPos_ = 0;
    size_t inputEnd_ = 0;
    bool sourceEnded_ = false;
    bool atFrameStart_ = true;
    bool ended_ = false;
    bool failed_ = false;
    int64_t framesChecked_ = 0;
};
