// Password checks and the streams that decrypt with a block cipher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/qxBlowFish.h"
#include "rtl/Streams.h"

// An uninitialised byte block of fixed capacity.
class TBuffer {
public:
    explicit TBuffer(int32_t capacity)
        : data_(new uint8_t[static_cast<size_t>(capacity > 0 ? capacity : 0)]), capacity_(capacity)
    {
    }
    uint8_t* Data() { return data_.get(); }
    int32_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t capacity_;
};

// A stream that transforms another through a keyed cipher. Owns the cipher, not the source.
class TCryptStream : public TStream {
public:
    TCryptStream(std::unique_ptr<TCryptor> cipher, TStream& source)
        : source_(&source), cipher_(std::move(cipher))
    {
    }
    TResult<int32_t> Write(const void* buffer, int32_t count) override;

protected:
    static constexpr int32_t kLeftoverArea = 256;

    TStream* source_;
    std::unique_ptr<TCryptor> cipher_;
    std::unique_ptr<TBuffer> work_;
    int32_t refillSize_ = 0;
    int32_t leftoverCount_ = 0;
    int32_t position_ = 0;
    uint8_t leftover_[kLeftoverArea] = {};
};

// Reads the first plainSize decrypted bytes of the source as one CBC stream.
// Seeking only moves the logical position that bounds later reads.
class TDeCryptStream : public TCryptStream {
public:
    TDeCryptStream(std::unique_ptr<TCryptor> cipher, TStream& source, int32_t plainSize)
        : TCryptStream(std::move(cipher), source), plainSize_(plainSize)
    {
    }

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int64_t> Seek(int64_t offset, int origin) override;

    // Starts over on another source with the same key: a fresh chain, nothing left over, the
    // work buffer kept.
    void Restart(TStream& source, int32_t plainSize);

private:
    // Decrypts the whole blocks that cover need bytes into the work buffer; fails when the
    // source's read fails.
    TStatus Refill(int32_t need);

    int32_t plainSize_;
};

// Decrypts the whole 8-byte blocks of buffer with Blowfish keyed by password, from a zero chain.
void DecryptWithPassword(void* buffer, int32_t length, const std::string& password);

// A password check block: the password and a zero byte, encrypted over `length` bytes.
struct TPasswordCheckBlock {
    std::vector<uint8_t> block;  // blockSize bytes
    int32_t length = 0;          // the bytes that were encrypted, a multiple of 8
};

// Builds the check block that PasswordMatchesCheckBlock accepts for password.
TPasswordCheckBlock MakePasswordCheck(const std::string& password, int32_t blockSize);

// True when block, decrypted over length bytes with password, reads as that exact password
// followed by a zero byte (or the block's end).
bool PasswordMatchesCheckBlock(const uint8_t* block, int32_t blockSize, int32_t length,
                               const std::string& password);
