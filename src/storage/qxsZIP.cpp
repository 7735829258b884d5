#include "storage/qxsZIP.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"
#include "storage/qxsConst.h"

namespace {

[[noreturn]] void RaiseInvalidOperation()
{
    throw EStreamError("Invalid stream operation");
}

// The compressed bytes of a member as the inner filter delivers them, size bytes in the pieces
// the writer passed on (a scrambler below undoes exactly those), through one piece buffer.
class TMemberPieces : public TStream {
public:
    TMemberPieces(TStream& inner, int32_t size)
        : inner_(inner), size_(std::max(size, 0)), piece_(new uint8_t[kStgPieceSize])
    {
    }

    int32_t Read(void* buffer, int32_t count) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            if (pieceAt_ == pieceSize_ && !NextPiece())
                break;
            const int32_t n = std::min(count - done, pieceSize_ - pieceAt_);
            std::memcpy(out + done, piece_.get() + pieceAt_, static_cast<size_t>(n));
            pieceAt_ += n;
            done += n;
        }
        position_ += done;
        return done;
    }

    int32_t Write(const void*, int32_t) override { RaiseInvalidOperation(); }

    // The bytes go by once: only a seek that stays where the stream stands.
    int64_t Seek(int64_t offset, int origin) override
    {
        if (SeekTarget(offset, origin, position_, size_) != position_)
            RaiseInvalidOperation();
        return position_;
    }

    int64_t Size() override { return size_; }

private:
    bool NextPiece()
    {
        pieceSize_ = std::min(size_ - taken_, kStgPieceSize);
        pieceAt_ = 0;
        if (pieceSize_ <= 0)
            return false;
        inner_.ReadBuffer(piece_.get(), pieceSize_);
        taken_ += pieceSize_;
        return true;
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

void TZipFilter::Open(uint8_t mode)
{
    compressor_.reset();
    decompressor_.reset();
    compressed_.reset();
    memory_.reset();
    if (!(mode & 1)) {
        memory_ = std::make_unique<TMemoryStream>();
        compressor_ = CreateMemberCompressor(*memory_);
        wroteBytes_ = false;
    }
    TDataFilter::Open(mode);
}

int32_t TZipFilter::Write(const void* buffer, int32_t count)
{
    if (!compressor_)
        RaiseInvalidOperation();
    if (count <= 0)
        return 0;
    compressor_->Write(buffer, count);
    MutableHeader().InSize += count;
    wroteBytes_ = true;
    return count;
}

void TZipFilter::FinishCompression()
{
    if (!compressor_)
        return;
    if (wroteBytes_)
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

int32_t TZipFilter::Read(void* buffer, int32_t count)
{
    if (!IsOpen() || !Reading())
        RaiseInvalidOperation();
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
