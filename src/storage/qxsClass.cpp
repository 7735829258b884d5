/*
 * Encrypts and decrypts a member's bytes in whole cipher blocks while callers read and write any
 * length. Opening sets the key from the password first. Bytes that do not fit a block boundary
 * wait in queue_: decrypted ones when reading, plain ones when writing. A written member has to
 * end with Flush, which pads and passes on what is still queued.
 */
#include "storage/qxsClass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/Errors.h"
#include "storage/qxsConst.h"

namespace {

constexpr int32_t kQueueChunkSize = 32768;

}  // namespace

TBlockCryptFilter::TBlockCryptFilter(std::unique_ptr<TDataFilter> inner, std::unique_ptr<TCryptor> cipher)
    : TPswProtectedFilter(std::move(inner)),
      cipher_(std::move(cipher)),
      blockSize_(cipher_->BlockSize()),
      queue_(kQueueChunkSize, TFIFOBuffer::foRecycle | TFIFOBuffer::foFixedChunkSize, kQueueChunkSize)
{
}

TStatus TBlockCryptFilter::Open(uint8_t mode)
{
    cipher_->SetKey(GetPassword());
    return TPswProtectedFilter::Open(mode);
}

// Decrypts whole blocks until the queue holds at least count bytes. With blocks of 8, an empty
// queue and count 10, 16 bytes are fetched and 6 stay for the next read.
TStatus TBlockCryptFilter::RefillQueue(int32_t count)
{
    const int32_t need = count - queue_.Count();
    const int32_t n = RoundUpToBlock(need);
    // Zeroed: a member cut short must not bring stale memory into the queue.
    std::vector<uint8_t> piece(static_cast<size_t>(n));
    // Whole blocks are always stored, so less means the member's sizes are false; going on
    // would hand out made-up bytes for as long as the recorded size says.
    const TResult<int32_t> got = TPswProtectedFilter::Read(piece.data(), n);
    YB_TRY(got);
    if (*got != n)
        return Raise(TErrorKind::StreamError, "The member holds fewer bytes than its recorded size");
    cipher_->Decrypt(piece.data(), n);
    return queue_.Write(piece.data(), n);
}

TResult<int32_t> TBlockCryptFilter::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // The direct way needs an empty queue, as queued bytes come earlier in the member than those
    // still to be read.
    if (queue_.Count() == 0 && count % blockSize_ == 0) {
        const TResult<int32_t> n = TPswProtectedFilter::Read(buffer, count);
        YB_TRY(n);
        cipher_->Decrypt(buffer, RoundDownToBlock(*n));
        return n;
    }
    if (queue_.Count() < count)
        YB_TRY(RefillQueue(count));
    YB_TRY(queue_.Read(buffer, count));
    return count;
}

TResult<int32_t> TBlockCryptFilter::EncryptAndPassOn(uint8_t* bytes, int32_t count)
{
    cipher_->Encrypt(bytes, count);
    return TPswProtectedFilter::Write(bytes, count);
}

TResult<int32_t> TBlockCryptFilter::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (queue_.Count() == 0 && count % blockSize_ == 0) {
        // Encrypt works in place, and the caller's buffer is const.
        std::vector<uint8_t> copy(bytes, bytes + count);
        return EncryptAndPassOn(copy.data(), count);
    }
    YB_TRY(queue_.Write(bytes, count));
    // With blocks of 8, 5 bytes queued and 4 more written, 8 go on and 1 stays; the result is then
    // 8, more than count.
    const int32_t c = std::min(RoundDownToBlock(queue_.Count()), RoundDownToBlock(kStgPieceSize));
    if (c <= 0)
        return 0;
    std::vector<uint8_t> piece(static_cast<size_t>(c));
    YB_TRY(queue_.Read(piece.data(), c));
    return EncryptAndPassOn(piece.data(), c);
}

TStatus TBlockCryptFilter::WriteFinalBlock()
{
    if (Reading() || !Inner())
        return TStatus::Success();
    const int32_t r = queue_.Count();
    if (r <= 0)
        return TStatus::Success();
    std::vector<uint8_t> block(static_cast<size_t>(RoundUpToBlock(r)), 0);
    YB_TRY(queue_.Read(block.data(), r));
    const int32_t inSizeBefore = GetInSize();
    YB_TRY(EncryptAndPassOn(block.data(), static_cast<int32_t>(block.size())));
    // For r = 5 and blocks of 8, three zero bytes are passed on as well, but InSize grows by 5
    // only.
    MutableHeader().InSize = inSizeBefore + r;
    return TStatus::Success();
}

TStatus TBlockCryptFilter::Flush()
{
    YB_TRY(WriteFinalBlock());
    return TPswProtectedFilter::Flush();
}

TBlowFishFilter::TBlowFishFilter(std::unique_ptr<TDataFilter> inner)
    : TBlockCryptFilter(std::move(inner), TBlowfish::Create())
{
}

std::unique_ptr<TPswProtectedFilter> TBlowFishFilter::Create(std::unique_ptr<TDataFilter> inner)
{
    return std::make_unique<TBlowFishFilter>(std::move(inner));
}
