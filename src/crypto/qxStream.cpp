/*
 * Serves plain bytes out of a stream encrypted in whole blocks, and builds and checks password
 * blocks with Blowfish. Read first hands out what an earlier refill left over, then has Refill
 * fetch and decrypt enough whole blocks for the rest; the surplus waits in leftover_ for the next
 * call. The cipher's chaining block carries on from one refill to the next, so the source has to
 * be read in sequence. Restart resets all of this for another source.
 */
#include "crypto/qxStream.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"

TResult<int32_t> TCryptStream::Write(const void*, int32_t)
{
    return WriteNotSupported();
}

TStatus TDeCryptStream::Refill(int32_t need)
{
    const int32_t blockSize = cipher_->BlockSize();
    // Rounds up to whole blocks, since the cipher leaves a shorter tail undecrypted: with 8-byte
    // blocks, a need of 13 gives (13 + 7) / 8 * 8 = 16.
    const int32_t n = (need + blockSize - 1) / blockSize * blockSize;
    refillSize_ = n;
    if (work_ && work_->Capacity() < n)
        work_.reset();
    if (!work_)
        work_ = std::make_unique<TBuffer>(n + blockSize);
    // A short source is not an error here; what it lacks decrypts from zeros, never from
    // whatever the buffer held before.
    const TResult<int32_t> got = source_->Read(work_->Data(), n);
    YB_TRY(got);
    std::memset(work_->Data() + *got, 0, static_cast<size_t>(n - *got));
    cipher_->Decrypt(work_->Data(), n);
    return TStatus::Success();
}

TResult<int32_t> TDeCryptStream::Read(void* buffer, int32_t count)
{
    // Clamped to what remains before plainSize_; at the end that is 0, and the source is not
    // touched.
    count = std::min(count, plainSize_ - position_);
    if (count <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (count <= leftoverCount_) {
        std::memcpy(out, leftover_, static_cast<size_t>(count));
        leftoverCount_ -= count;
        std::memmove(leftover_, leftover_ + count, static_cast<size_t>(leftoverCount_));
    } else {
        std::memcpy(out, leftover_, static_cast<size_t>(leftoverCount_));
        const int32_t need = count - leftoverCount_;
        YB_TRY(Refill(need));
        std::memcpy(out + leftoverCount_, work_->Data(), static_cast<size_t>(need));
        // Less than one block remains. With 8-byte blocks, a first read of 5 decrypts 8 and keeps
        // 3; a next read of 10 takes those 3, decrypts 8 more for the missing 7 and keeps 1.
        leftoverCount_ = refillSize_ - need;
        std::memcpy(leftover_, work_->Data() + need, static_cast<size_t>(leftoverCount_));
    }
    position_ += count;
    return count;
}

namespace {

TStatus SeekFailure()
{
    return Raise(TErrorKind::StreamError, "Read error");
}

}  // namespace

TResult<int64_t> TDeCryptStream::Seek(int64_t offset, int origin)
{
    int64_t target;
    switch (origin) {
    case soBeginning: target = offset; break;
    case soCurrent: target = position_ + offset; break;
    case soEnd: target = plainSize_ + offset; break;
    default: return SeekFailure();
    }
    if (target < 0 || target > plainSize_)
        return SeekFailure();
    // The range check above makes the cast lossless, as plainSize_ is itself 32 bits wide.
    position_ = static_cast<int32_t>(target);
    return target;
}

void TDeCryptStream::Restart(TStream& source, int32_t plainSize)
{
    source_ = &source;
    plainSize_ = plainSize;
    position_ = 0;
    leftoverCount_ = 0;
    refillSize_ = 0;
    // SetIV takes BlockSize bytes, so this array serves block sizes up to 256.
    const uint8_t zeros[kLeftoverArea] = {};
    cipher_->SetIV(zeros);
}

void DecryptWithPassword(void* buffer, int32_t length, const std::string& password)
{
    TBlowfish cipher;
    cipher.SetKey(password);
    cipher.Decrypt(buffer, length);
}

TPasswordCheckBlock MakePasswordCheck(const std::string& password, int32_t blockSize)
{
    TPasswordCheckBlock check;
    check.block.assign(static_cast<size_t>(blockSize), 0);
    std::memcpy(check.block.data(), password.data(), std::min<size_t>(password.size(), check.block.size()));
    const int32_t withTerminator = static_cast<int32_t>(password.size()) + 1;
    // Seven characters and the zero byte fill 8 bytes; eight characters need 16. A blockSize of 20
    // caps the length at 16, and the bytes behind it stay zero and unencrypted.
    check.length = std::min((withTerminator + 7) / 8 * 8, blockSize / 8 * 8);
    TBlowfish cipher;
    cipher.SetKey(password);
    cipher.Encrypt(check.block.data(), check.length);
    return check;
}

bool PasswordMatchesCheckBlock(const uint8_t* block, int32_t blockSize, int32_t length,
                               const std::string& password)
{
    if (blockSize <= 0)
        return false;
    // Decryption works in place, so it runs on a copy and the caller's block stays as it was.
    std::vector<uint8_t> copy(block, block + blockSize);
    DecryptWithPassword(copy.data(), std::min(length, blockSize), password);
    // Without a zero byte, end is the block's end, which lets a password that fills the whole
    // block still match.
    const auto end = std::find(copy.begin(), copy.end(), uint8_t(0));
    return std::string(copy.begin(), end) == password;
}
