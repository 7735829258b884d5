// The deflating stream, apart from the inflating one: a program that only reads zlib data
// links no deflate code.
#include "rtl/ZStreams.h"

#include "rtl/ZlibCommon.h"

using namespace zstreams;

namespace {

// Positive, so deflate wraps its output in the zlib header and Adler-32 trailer; a negative value
// would give raw deflate data.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

TStatus CompressionFailure(int result, const z_stream& zstream)
{
    return Raise(TErrorKind::StreamError, WithCause("error", ZlibCause(result, zstream)));
}

}  // namespace

// --- TZCompressionStream ---

TZCompressionStream::TZCompressionStream(TStream& target, int level)
    : target_(target), zstream_(std::make_unique<z_stream_s>()), output_(new uint8_t[kZlibBufferSize])
{
    // A state that could not be set up fails the first write.
    initResult_ = deflateInit2(zstream_.get(), level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    // From here on deflate finds room in the buffer at each call, as FlushOutput hands the whole
    // buffer back after emptying it.
    zstream_->next_out = output_.get();
    zstream_->avail_out = kZlibBufferSize;
}

// Frees the deflate state only. Output still held in it or in the buffer is not written, so Finish
// must be called first.
TZCompressionStream::~TZCompressionStream() { deflateEnd(zstream_.get()); }

int64_t TZCompressionStream::BytesIn() const { return static_cast<int64_t>(zstream_->total_in); }

// Passes on the filled part of the buffer: with avail_out at 65000, the first 536 bytes. The
// buffer is marked empty only once the target has taken them.
TStatus TZCompressionStream::FlushOutput()
{
    const int32_t n = static_cast<int32_t>(kZlibBufferSize - zstream_->avail_out);
    YB_TRY(target_.WriteBuffer(output_.get(), n));
    zstream_->next_out = output_.get();
    zstream_->avail_out = kZlibBufferSize;
    return TStatus::Success();
}

TResult<int32_t> TZCompressionStream::Write(const void* buffer, int32_t count)
{
    if (finished_)
        return InvalidStreamOperation();
    if (initResult_ != Z_OK)
        return CompressionFailure(initResult_, *zstream_);
    if (count <= 0)
        return 0;
    // The cast is needed because next_in is not const by default; deflate does not change its
    // input.
    zstream_->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    zstream_->avail_in = static_cast<uInt>(count);
    // Ends when the input is used up, not when output appears: deflate may hold data back until
    // later writes or Finish.
    while (zstream_->avail_in > 0) {
        const int result = deflate(zstream_.get(), Z_NO_FLUSH);
        if (result < 0)
            return CompressionFailure(result, *zstream_);
        if (zstream_->avail_out == 0)
            YB_TRY(FlushOutput());
    }
    return count;
}

TStatus TZCompressionStream::Finish()
{
    if (finished_)
        return TStatus::Success();
    if (initResult_ != Z_OK)
        return CompressionFailure(initResult_, *zstream_);
    zstream_->next_in = nullptr;
    zstream_->avail_in = 0;
    for (;;) {
        // Z_OK means the buffer filled before the end was reached, so it is emptied and deflate
        // called again; without room it would answer Z_BUF_ERROR, which counts as a failure here.
        const int result = deflate(zstream_.get(), Z_FINISH);
        if (result < 0)
            return CompressionFailure(result, *zstream_);
        if (result == Z_STREAM_END)
            break;
        YB_TRY(FlushOutput());
    }
    YB_TRY(FlushOutput());
    // Set only after the target has taken the last bytes; from then on Write is refused and
    // another Finish does nothing.
    finished_ = true;
    return TStatus::Success();
}

TResult<int32_t> TZCompressionStream::Read(void*, int32_t) { return InvalidStreamOperation(); }

TResult<int64_t> TZCompressionStream::Seek(int64_t, int) { return InvalidStreamOperation(); }
