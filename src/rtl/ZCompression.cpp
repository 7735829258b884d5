// The deflating stream, apart from the inflating one: a program that only reads zlib data
// links no deflate code.
#include "rtl/ZStreams.h"

#include "rtl/ZlibCommon.h"

using namespace zstreams;

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

int Check(int result, const z_stream& zstream)
{
    if (result < 0)
        throw EStreamError(WithCause("error", ZlibCause(result, zstream)));
    return result;
}

}  // namespace

// --- TZCompressionStream ---

TZCompressionStream::TZCompressionStream(TStream& target, int level)
    : target_(target), zstream_(std::make_unique<z_stream_s>()), output_(new uint8_t[kZlibBufferSize])
{
    Check(deflateInit2(zstream_.get(), level, Z_DEFLATED, kWindowBits, kMemoryLevel,
                       Z_DEFAULT_STRATEGY),
          *zstream_);
    zstream_->next_out = output_.get();
    zstream_->avail_out = kZlibBufferSize;
}

TZCompressionStream::~TZCompressionStream() { deflateEnd(zstream_.get()); }

int64_t TZCompressionStream::BytesIn() const { return static_cast<int64_t>(zstream_->total_in); }

void TZCompressionStream::FlushOutput()
{
    const int32_t n = static_cast<int32_t>(kZlibBufferSize - zstream_->avail_out);
    target_.WriteBuffer(output_.get(), n);
    zstream_->next_out = output_.get();
    zstream_->avail_out = kZlibBufferSize;
}

int32_t TZCompressionStream::Write(const void* buffer, int32_t count)
{
    if (finished_)
        RaiseInvalidOperation();
    if (count <= 0)
        return 0;
    zstream_->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    zstream_->avail_in = static_cast<uInt>(count);
    while (zstream_->avail_in > 0) {
        Check(deflate(zstream_.get(), Z_NO_FLUSH), *zstream_);
        if (zstream_->avail_out == 0)
            FlushOutput();
    }
    return count;
}

void TZCompressionStream::Finish()
{
    if (finished_)
        return;
    zstream_->next_in = nullptr;
    zstream_->avail_in = 0;
    while (Check(deflate(zstream_.get(), Z_FINISH), *zstream_) != Z_STREAM_END)
        FlushOutput();
    FlushOutput();
    finished_ = true;
}

int32_t TZCompressionStream::Read(void*, int32_t) { RaiseInvalidOperation(); }

int64_t TZCompressionStream::Seek(int64_t, int) { RaiseInvalidOperation(); }
