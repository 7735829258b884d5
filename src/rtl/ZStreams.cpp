#include "rtl/ZStreams.h"

#include "rtl/ZlibCommon.h"

using namespace zstreams;

namespace {

// Damaged or truncated data.
int CheckInflate(int result, const z_stream& zstream)
{
    if (result < 0)
        throw EDecompressionError(WithCause("error", ZlibCause(result, zstream)));
    return result;
}

}  // namespace

// --- TZDecompressionStream ---

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(&source), zstream_(std::make_unique<z_stream_s>()), input_(new uint8_t[kZlibBufferSize])
{
    CheckInflate(inflateInit(zstream_.get()), *zstream_);
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(zstream_.get()); }

void TZDecompressionStream::Restart(TStream& source)
{
    CheckInflate(inflateReset(zstream_.get()), *zstream_);
    zstream_->next_in = nullptr;
    zstream_->avail_in = 0;
    source_ = &source;
    sourcePosition_ = 0;
    ended_ = false;
}

void TZDecompressionStream::Refill()
{
    source_->SetPosition(sourcePosition_);
    const int32_t n = source_->Read(input_.get(), static_cast<int32_t>(kZlibBufferSize));
    sourcePosition_ += n;
    zstream_->next_in = input_.get();
    zstream_->avail_in = static_cast<uInt>(n);
}

int32_t TZDecompressionStream::Read(void* buffer, int32_t count)
{
    if (ended_ || count <= 0)
        return 0;
    zstream_->next_out = static_cast<Bytef*>(buffer);
    zstream_->avail_out = static_cast<uInt>(count);
    while (zstream_->avail_out > 0) {
        if (zstream_->avail_in == 0)
            Refill();
        // With no input left inflate reports Z_BUF_ERROR, so a truncated stream ends here.
        const int result = CheckInflate(inflate(zstream_.get(), Z_NO_FLUSH), *zstream_);
        if (result == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        // A preset dictionary is never part of a member; waiting for one would never end.
        if (result != Z_OK)
            throw EDecompressionError(WithCause("error", ZlibCause(result, *zstream_)));
    }
    return count - static_cast<int32_t>(zstream_->avail_out);
}

int32_t TZDecompressionStream::Write(const void*, int32_t) { RaiseInvalidOperation(); }

int64_t TZDecompressionStream::Seek(int64_t, int) { RaiseInvalidOperation(); }
