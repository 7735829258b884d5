#include "rtl/ZStreams.h"

#include "rtl/ZlibCommon.h"

using namespace zstreams;

namespace {

// Damaged or truncated data, or a state inflate could not set up.
TStatus DecompressionFailure(int result, const z_stream& zstream)
{
    return Raise(TErrorKind::DecompressionError, WithCause("error", ZlibCause(result, zstream)));
}

}  // namespace

// --- TZDecompressionStream ---

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(&source), zstream_(std::make_unique<z_stream_s>()), input_(new uint8_t[kZlibBufferSize])
{
    // A state that could not be set up fails the first read.
    initResult_ = inflateInit(zstream_.get());
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(zstream_.get()); }

TStatus TZDecompressionStream::Restart(TStream& source)
{
    const int result = initResult_ != Z_OK ? initResult_ : inflateReset(zstream_.get());
    if (result != Z_OK)
        return DecompressionFailure(result, *zstream_);
    zstream_->next_in = nullptr;
    zstream_->avail_in = 0;
    source_ = &source;
    sourcePosition_ = 0;
    ended_ = false;
    return TStatus::Success();
}

TStatus TZDecompressionStream::Refill()
{
    YB_TRY(source_->SetPosition(sourcePosition_));
    const TResult<int32_t> n = source_->Read(input_.get(), static_cast<int32_t>(kZlibBufferSize));
    YB_TRY(n);
    sourcePosition_ += *n;
    zstream_->next_in = input_.get();
    zstream_->avail_in = static_cast<uInt>(*n);
    return TStatus::Success();
}

TResult<int32_t> TZDecompressionStream::Read(void* buffer, int32_t count)
{
    if (initResult_ != Z_OK)
        return DecompressionFailure(initResult_, *zstream_);
    if (ended_ || count <= 0)
        return 0;
    zstream_->next_out = static_cast<Bytef*>(buffer);
    zstream_->avail_out = static_cast<uInt>(count);
    while (zstream_->avail_out > 0) {
        if (zstream_->avail_in == 0)
            YB_TRY(Refill());
        // With no input left inflate reports Z_BUF_ERROR, so a truncated stream ends here.
        const int result = inflate(zstream_.get(), Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        // A preset dictionary is never part of a member; waiting for one would never end.
        if (result != Z_OK)
            return DecompressionFailure(result, *zstream_);
    }
    return count - static_cast<int32_t>(zstream_->avail_out);
}

TResult<int32_t> TZDecompressionStream::Write(const void*, int32_t) { return InvalidStreamOperation(); }

TResult<int64_t> TZDecompressionStream::Seek(int64_t, int) { return InvalidStreamOperation(); }
