#include "rtl/ZStreams.h"

#include <zlib.h>

#include "rtl/Errors.h"

namespace {

constexpr uInt kZlibBufferSize = 65536;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

[[noreturn]] void RaiseInvalidOperation()
{
    throw EStreamError("Invalid stream operation");
}

// zlib's own word for what went wrong.
std::string ZlibCause(int result, const z_stream& zstream)
{
    if (result == Z_BUF_ERROR && zstream.avail_in == 0)
        return "zlib: the compressed data ends too early";
    if (result == Z_NEED_DICT)
        return "zlib: the data asks for a preset dictionary";
    return std::string("zlib: ") + (zstream.msg ? zstream.msg : zError(result));
}

int Check(int result, const z_stream& zstream)
{
    if (result < 0)
        throw EStreamError(WithCause("error", ZlibCause(result, zstream)));
    return result;
}

// As Check, for inflation: damaged or truncated data.
int CheckInflate(int result, const z_stream& zstream)
{
    if (result < 0)
        throw EDecompressionError(WithCause("error", ZlibCause(result, zstream)));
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
