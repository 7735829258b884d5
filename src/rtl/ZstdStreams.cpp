#include "rtl/ZstdStreams.h"

#include <cstring>

#define ZSTD_STATIC_LINKING_ONLY  // the frame header and the context's size
#include <zstd.h>

#include "rtl/Text.h"

namespace {

constexpr size_t kInputSize = 65536;
constexpr int kWindowLogLimit = 23;
static_assert(kZstdWindowLimit == uint64_t(1) << kWindowLogLimit, "the limit is a power of two");

}  // namespace

void TZstdDecodeStream::TContextDeleter::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

TZstdDecodeStream::TZstdDecodeStream(TStream& source, int64_t decodedSize)
    : source_(source), decodedSize_(decodedSize), context_(ZSTD_createDCtx()), input_(new uint8_t[kInputSize])
{
    if (!context_)
        FatalError("Out of memory for the zstd decoder");
    // The frame header is checked against the limit first, with a clearer cause; this keeps
    // the decoder itself from ever allocating more.
    const size_t result = ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kWindowLogLimit);
    if (ZSTD_isError(result))
        FatalError("The zstd decoder does not take its window limit");
}

TZstdDecodeStream::~TZstdDecodeStream() = default;

size_t TZstdDecodeStream::MemoryInUse() const { return ZSTD_sizeof_DCtx(context_.get()) + kInputSize; }

TStatus TZstdDecodeStream::Fail(const char* cause)
{
    failed_ = true;
    return Raise(TErrorKind::DecompressionError, WithCause("Cannot decode the zstd stream", std::string("zstd: ") + cause));
}

// Keeps the bytes not decoded yet at the buffer's start and reads as many more as fit.
TStatus TZstdDecodeStream::Refill()
{
    const size_t kept = inputEnd_ - inputPos_;
    std::memmove(input_.get(), input_.get() + inputPos_, kept);
    inputPos_ = 0;
    inputEnd_ = kept;
    while (!sourceEnded_ && inputEnd_ < kInputSize) {
        const TResult<int32_t> n = source_.Read(input_.get() + inputEnd_, static_cast<int32_t>(kInputSize - inputEnd_));
        YB_TRY(n);
        if (*n == 0)
            sourceEnded_ = true;
        inputEnd_ += static_cast<size_t>(*n);
        // A source that gives what it has (a pipe) is decoded as it comes.
        if (*n > 0)
            break;
    }
    return TStatus::Success();
}

// Checks the next frame's header before the decoder sees it; at the end of the source
// between frames the stream has ended (after one frame at least).
TStatus TZstdDecodeStream::StartFrame()
{
    ZSTD_frameHeader header;
    for (;;) {
        const size_t result = ZSTD_getFrameHeader(&header, input_.get() + inputPos_, inputEnd_ - inputPos_);
        if (ZSTD_isError(result))
            return Fail(ZSTD_getErrorName(result));
        if (result == 0)
            break;
        if (sourceEnded_) {
            if (inputEnd_ == inputPos_ && framesChecked_ > 0) {
                ended_ = true;
                return TStatus::Success();
            }
            return Fail("the compressed data ends too early");
        }
        YB_TRY(Refill());
    }
    if (header.frameType == ZSTD_skippableFrame)
        return Fail("a skippable frame (its bytes carry no checksum)");
    if (!header.checksumFlag)
        return Fail("a frame without a checksum");
    if (header.windowSize > kZstdWindowLimit)
        return Fail(Format("a frame asks for a window of %llu bytes, more than the %llu allowed",
                           static_cast<unsigned long long>(header.windowSize),
                           static_cast<unsigned long long>(kZstdWindowLimit))
                        .c_str());
    atFrameStart_ = false;
    return TStatus::Success();
}

// One call of the decoder on what the input holds (refilled when empty).
TStatus TZstdDecodeStream::DecodeStep(ZSTD_outBuffer& output)
{
    if (inputPos_ == inputEnd_) {
        YB_TRY(Refill());
        if (inputPos_ == inputEnd_)
            return Fail("the compressed data ends too early");
    }
    ZSTD_inBuffer input = {input_.get(), inputEnd_, inputPos_};
    const size_t result = ZSTD_decompressStream(context_.get(), &output, &input);
    inputPos_ = input.pos;
    if (ZSTD_isError(result))
        return Fail(ZSTD_getErrorName(result));
    // 0: the frame is decoded, checked against its checksum and handed out whole.
    if (result == 0) {
        ++framesChecked_;
        atFrameStart_ = true;
    }
    return TStatus::Success();
}

TStatus TZstdDecodeStream::DecodeInto(void* buffer, int32_t count)
{
    ZSTD_outBuffer output = {buffer, static_cast<size_t>(count), 0};
    while (output.pos < output.size) {
        if (atFrameStart_) {
            YB_TRY(StartFrame());
            if (ended_)
                return Fail(Format("the frames end after %lld of the %lld bytes expected",
                                   static_cast<long long>(produced_ + output.pos),
                                   static_cast<long long>(decodedSize_)).c_str());
        }
        const TStatus status = DecodeStep(output);
        produced_ += static_cast<int64_t>(output.pos);
        output.dst = static_cast<uint8_t*>(output.dst) + output.pos;
        output.size -= output.pos;
        output.pos = 0;
        YB_TRY(status);
    }
    return TStatus::Success();
}

// With every expected byte handed out, the last frame (the first, when none were expected)
// must end here, its checksum match, and the source end after it.
TStatus TZstdDecodeStream::CheckEnd()
{
    if (atFrameStart_ && framesChecked_ == 0)
        YB_TRY(StartFrame());
    uint8_t extra;
    while (!atFrameStart_) {
        ZSTD_outBuffer output = {&extra, 1, 0};
        YB_TRY(DecodeStep(output));
        if (output.pos > 0)
            return Fail(Format("the frames hold more than the %lld bytes expected",
                               static_cast<long long>(decodedSize_)).c_str());
    }
    YB_TRY(StartFrame());
    if (!ended_)
        return Fail(Format("more frames follow the %lld bytes expected", static_cast<long long>(decodedSize_)).c_str());
    return TStatus::Success();
}

TResult<int32_t> TZstdDecodeStream::Read(void* buffer, int32_t count)
{
    if (failed_)
        return Fail("the stream failed before");
    if (ended_ || count <= 0)
        return 0;
    if (decodedSize_ < 0)
        return Fail("the decoded size given is negative");
    const int64_t before = produced_;
    const int64_t left = decodedSize_ - produced_;
    TStatus status = DecodeInto(buffer, count < left ? count : static_cast<int32_t>(left));
    if (status && produced_ == decodedSize_)
        status = CheckEnd();
    if (!status) {
        // A source that failed leaves the stream failed as well: what it held is unknown.
        failed_ = true;
        return status;
    }
    return static_cast<int32_t>(produced_ - before);
}

TResult<int32_t> TZstdDecodeStream::Write(const void*, int32_t) { return InvalidStreamOperation(); }

TResult<int64_t> TZstdDecodeStream::Seek(int64_t, int) { return InvalidStreamOperation(); }
