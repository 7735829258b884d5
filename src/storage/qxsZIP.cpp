#include "storage/qxsZIP.h"

#include <zlib.h>

#include <algorithm>

#include "rtl/Errors.h"

namespace {

constexpr uInt kZlibBufferSize = 65536;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

[[noreturn]] void RaiseInvalidOperation()
{
    throw EStreamError("Invalid stream operation");
}

int Check(int result)
{
    if (result < 0)
        throw EStreamError("error");
    return result;
}

}  // namespace

// --- TZCompressionStream ---

TZCompressionStream::TZCompressionStream(TStream& target)
    : target_(target), zstream_(std::make_unique<z_stream_s>()), output_(new uint8_t[kZlibBufferSize])
{
    Check(deflateInit2(zstream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemoryLevel,
                       Z_DEFAULT_STRATEGY));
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
        Check(deflate(zstream_.get(), Z_NO_FLUSH));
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
    while (Check(deflate(zstream_.get(), Z_FINISH)) != Z_STREAM_END)
        FlushOutput();
    FlushOutput();
    finished_ = true;
}

int32_t TZCompressionStream::Read(void*, int32_t) { RaiseInvalidOperation(); }

int64_t TZCompressionStream::Seek(int64_t, int) { RaiseInvalidOperation(); }

// --- TZDecompressionStream ---

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(source), zstream_(std::make_unique<z_stream_s>()), input_(new uint8_t[kZlibBufferSize])
{
    Check(inflateInit(zstream_.get()));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(zstream_.get()); }

void TZDecompressionStream::Refill()
{
    source_.SetPosition(sourcePosition_);
    const int32_t n = source_.Read(input_.get(), static_cast<int32_t>(kZlibBufferSize));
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
        const int result = Check(inflate(zstream_.get(), Z_NO_FLUSH));
        if (result == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        // A preset dictionary is never part of a member; waiting for one would never end.
        if (result != Z_OK)
            throw EStreamError("error");
    }
    return count - static_cast<int32_t>(zstream_->avail_out);
}

int32_t TZDecompressionStream::Write(const void*, int32_t) { RaiseInvalidOperation(); }

int64_t TZDecompressionStream::Seek(int64_t, int) { RaiseInvalidOperation(); }

// --- TZipFilter ---

TZipFilter::TZipFilter(std::unique_ptr<TDataFilter> inner) : TDataFilter(std::move(inner)) {}

// The (de)compressor refers to the memory stream, so it must go first.
TZipFilter::~TZipFilter()
{
    compressor_.reset();
    decompressor_.reset();
}

std::unique_ptr<TDataFilter> TZipFilter::Create(std::unique_ptr<TDataFilter> inner)
{
    return std::make_unique<TZipFilter>(std::move(inner));
}

void TZipFilter::Open(uint8_t mode)
{
    compressor_.reset();
    decompressor_.reset();
    memory_ = std::make_unique<TMemoryStream>();
    if (mode & 1)
        decompressor_ = std::make_unique<TZDecompressionStream>(*memory_);
    else
        compressor_ = std::make_unique<TZCompressionStream>(*memory_);
    TDataFilter::Open(mode);
}

int32_t TZipFilter::Write(const void* buffer, int32_t count)
{
    if (!compressor_)
        RaiseInvalidOperation();
    const int32_t n = compressor_->Write(buffer, count);
    MutableHeader().InSize += count;
    return n;
}

void TZipFilter::FinishCompression()
{
    if (!compressor_)
        return;
    if (compressor_->BytesIn() > 0)
        compressor_->Finish();
    compressor_.reset();
}

void TZipFilter::Flush()
{
    TDataFilter::Flush();
    FinishCompression();
    if (memory_ && memory_->Size() > 0 && Inner()) {
        MutableHeader().OutSize = static_cast<int32_t>(memory_->Size());
        CopyStreamRange(*memory_, *Inner(), 0, -1, memory_->Size());
        memory_->Clear();
    }
}

// The pieces match those of the writer, as a scrambler below requires.
void TZipFilter::LoadCompressedMember()
{
    if (Inner() && GetOutSize() > 0)
        CopyStreamRange(*Inner(), *memory_, -1, -1, GetOutSize());
}

int32_t TZipFilter::Read(void* buffer, int32_t count)
{
    if (!decompressor_)
        RaiseInvalidOperation();
    if (memory_->Size() == 0)
        LoadCompressedMember();
    return decompressor_->Read(buffer, count);
}
