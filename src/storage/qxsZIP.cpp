#include "storage/qxsZIP.h"

#include <algorithm>

#include "rtl/Errors.h"

namespace {

[[noreturn]] void RaiseInvalidOperation()
{
    throw EStreamError("Invalid stream operation");
}

}  // namespace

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
        compressor_ = CreateMemberCompressor(*memory_);
    wroteBytes_ = false;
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
