// The block ciphers: an abstract cipher, 64-bit cipher-block chaining, and Blowfish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCryptor {
public:
    TCryptor(const TCryptor&) = delete;
    TCryptor& operator=(const TCryptor&) = delete;
    virtual ~TCryptor() = default;

    virtual std::string GetKey() const = 0;
    // Must be called before any transform; keeps the chaining block.
    virtual void SetKey(const std::string& key) = 0;
    virtual int BlockSize() const = 0;
    // One block in place, no chaining. A flag of 1 encrypts, any other value decrypts.
    virtual void CryptBlock(uint8_t* block, int encrypt) = 0;
    // Whole blocks of the buffer in place, chained across calls; a tail shorter
    // than a block is left as it is.
    virtual void CryptBuffer(void* buffer, int32_t length, int encrypt) = 0;
    // CryptBuffer on a fresh chain.
    virtual void CryptBufferFromStart(void* buffer, int32_t length, int encrypt) = 0;

    void Encrypt(void* buffer, int32_t length) { CryptBuffer(buffer, length, 1); }
    void Decrypt(void* buffer, int32_t length) { CryptBuffer(buffer, length, 0); }
    // Installs another chain value of BlockSize bytes.
    void SetIV(const void* iv);

protected:
    // The chaining block starts as blockSize zero bytes.
    explicit TCryptor(int blockSize) : chain_(static_cast<size_t>(blockSize), 0) {}

    std::vector<uint8_t> chain_;
};

// Creates a cipher of one class, unkeyed, with a zero chaining block.
using TCryptorFactory = std::unique_ptr<TCryptor> (*)();

// Cipher-block chaining over 8-byte blocks.
class TCryptor64 : public TCryptor {
public:
    int BlockSize() const override { return 8; }
    void CryptBuffer(void* buffer, int32_t length, int encrypt) override;
    void CryptBufferFromStart(void* buffer, int32_t length, int encrypt) override;

protected:
    TCryptor64() : TCryptor(8) {}
};

class TBlowfish : public TCryptor64 {
public:
    TBlowfish() = default;
    static std::unique_ptr<TCryptor> Create() { return std::make_unique<TBlowfish>(); }

    std::string GetKey() const override { return key_; }
    // Rebuilds the tables from the initial constants; an empty key leaves them as they are.
    void SetKey(const std::string& key) override;
    void CryptBlock(uint8_t* block, int encrypt) override;
    void CryptBuffer(void* buffer, int32_t length, int encrypt) override;

    // Standard Blowfish on a pair of native words.
    void EncryptPair(uint32_t& left, uint32_t& right) const;
    void DecryptPair(uint32_t& left, uint32_t& right) const;

private:
    uint32_t p_[18] = {};
    uint32_t s_[1024] = {};
    std::string key_;
};
