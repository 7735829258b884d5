#include "storage/qxsZIP.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"
#include "storage/qxsConst.h"

namespace {

// The compressed bytes of a member as the inner filter delivers them, size bytes in the pieces
// the writer passed on (a scrambler below undoes exactly those), through one piece buffer.
class TMemberPieces : public TStream {
public:
    TMemberPieces(TStream& inner, int32_t size)
        : inner_(inner), size_(std::max(size, 0)), piece_(new uint8_t[kStgPieceSize])
    {
    }

    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            if (pieceAt_ == pieceSize_) {
                const TResult<int32_t> next = NextPiece();
                YB_TRY(next);
                if (*next == 0)
                    break;
            }
            const int32_t n = std::min(count - done, pieceSize_ - pieceAt_);
            std::memcpy(out + done, piece_.get() + pieceAt_, static_cast<size_t>(n));
            pieceAt_ += n;
            done += n;
        }
        position_ += done;
        return done;
    }

    TResult<int32_t> Write(const void*, int32_t) override { return InvalidStreamOperation(); }

    // The bytes go by once: only a seek that stays where the stream stands.
    TResult<int64_t> Seek(int64_t offset, int origin) override
    {
        const TResult<int64_t> target = SeekTarget(offset, origin, position_, size_);
        YB_TRY(target);
        if (*target != position_)
            return InvalidStreamOperation();
        return position_;
    }

    TResult<int64_t> Size() override { return size_; }

private:
    // Reads the next piece into the buffer: its size, 0 past the member's end.
    TResult<int32_t> NextPiece()
    {
        pieceSize_ = std::min(size_ - taken_, kStgPieceSize);
        pieceAt_ = 0;
        if (pieceSize_ <= 0)
            return 0;
        YB_TRY(inner_.ReadBuffer(piece_.get(), pieceSize_));
        taken_ += pieceSize_;
        return pieceSize_;
    }

    TStream& inner_;
    int32_t size_;
    std::unique_ptr<uint8_t[]> piece_;
    int32_t pieceSize_ = 0;
    int32_t pieceAt_ = 0;
    int32_t taken_ = 0;
    int64_t position_ = 0;
};

}  // namespace

// --- TZipFilter ---

TZipFilter::TZipFilter(std::unique_ptr<TDataFilter> inner) : TDataFilter(std::move(inner)) {}

// The (de)compressor refers to the stream below it, so it must go first.
TZipFilter::~TZipFilter()
{
    compressor_.reset();
    decompressor_.reset();
}

std::unique_ptr<TDataFilter> TZipFilter::Create(std::unique_ptr<TDataFilter> inner)
{
    return std::make_unique<TZipFilter>(std::move(inner));
}

TStatus TZipFilter::Open(uint8_t mode)
{
    compressor_.reset();
    decompressor_.reset();
    compressed_.reset();
    memory_.reset();
    if (!(mode & 1)) {
        memory_ = std::make_unique<TMemoryStream>();
        YB_TRY(CreateMemberCompressor(*memory_, compressor_));
        wroteBytes_ = false;
    }
    return TDataFilter::Open(mode);
}

TResult<int32_t> TZipFilter::Write(const void* buffer, int32_t count)
{
    if (!compressor_)
        return InvalidStreamOperation();
    if (count <= 0)
        return 0;
    YB_TRY(compressor_->Write(buffer, count));
    MutableHeader().InSize += count;
    wroteBytes_ = true;
    return count;
}

TStatus TZipFilter::FinishCompression()
{
    if (!compressor_)
        return TStatus::Success();
    if (wroteBytes_)
        YB_TRY(compressor_->Finish());
    compressor_.reset();
    return TStatus::Success();
}

TStatus TZipFilter::Flush()
{
    YB_TRY(TDataFilter::Flush());
    YB_TRY(FinishCompression());
    const int64_t compressed = memory_ ? static_cast<int64_t>(memory_->Bytes().size()) : 0;
    if (compressed > 0 && Inner()) {
        MutableHeader().OutSize = static_cast<int32_t>(compressed);
        YB_TRY(CopyStreamRange(*memory_, *Inner(), 0, -1, compressed));
        memory_->Clear();
    }
    return TStatus::Success();
}

TStatus TZipFilter::CheckReadComplete()
{
    // A member written without bytes holds no zlib stream at all.
    if (!decompressor_ || Header().InSize == 0)
        return TDataFilter::CheckReadComplete();
    uint8_t beyond = 0;
    const TResult<int32_t> n = decompressor_->Read(&beyond, 1);
    YB_TRY(n);
    if (*n > 0)
        return Raise(TErrorKind::StreamError, "The member holds more bytes than its recorded size");
    return TDataFilter::CheckReadComplete();
}

TResult<int32_t> TZipFilter::Read(void* buffer, int32_t count)
{
    if (!IsOpen() || !Reading())
        return InvalidStreamOperation();
    // Made at the first read, once the open has loaded the compressed size.
    if (!decompressor_) {
        if (Inner())
            compressed_ = std::make_unique<TMemberPieces>(*Inner(), GetOutSize());
        else
            compressed_ = std::make_unique<TReadOnlyMemoryStream>(nullptr, 0);
        decompressor_ = std::make_unique<TZDecompressionStream>(*compressed_);
    }
    return decompressor_->Read(buffer, count);
}
