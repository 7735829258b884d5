// The cipher filters of storage members: a block cipher over a byte stream of any length.
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/qxBlowFish.h"
#include "storage/qxClass.h"
#include "storage/qxsPipe.h"

// Runs a block cipher over the member as one chained stream. The last block is padded with
// zero bytes: OutSize counts the padding, InSize does not.
class TBlockCryptFilter : public TPswProtectedFilter {
public:
    TBlockCryptFilter(std::unique_ptr<TDataFilter> inner, std::unique_ptr<TCryptor> cipher);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    // Passes on whole blocks only, at most 32760 bytes a call, and returns what it passed on;
    // the rest waits in the queue for the next write or the final block.
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TStatus Open(uint8_t mode) override;
    TStatus Flush() override;
    virtual TStatus WriteFinalBlock();

    int32_t QueuedBytes() const { return queue_.Count(); }

private:
    int32_t RoundUpToBlock(int32_t count) const { return (count + blockSize_ - 1) / blockSize_ * blockSize_; }
    int32_t RoundDownToBlock(int32_t count) const { return count / blockSize_ * blockSize_; }
    TStatus RefillQueue(int32_t count);
    TResult<int32_t> EncryptAndPassOn(uint8_t* bytes, int32_t count);

    std::unique_ptr<TCryptor> cipher_;
    int32_t blockSize_;
    TFIFOBuffer queue_;
};

class TBlowFishFilter : public TBlockCryptFilter {
public:
    explicit TBlowFishFilter(std::unique_ptr<TDataFilter> inner);
    static std::unique_ptr<TPswProtectedFilter> Create(std::unique_ptr<TDataFilter> inner);
};
