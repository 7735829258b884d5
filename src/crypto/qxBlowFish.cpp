/*
 * Implements the Blowfish cipher on 8-byte blocks, with each block chained to the ciphertext
 * before it. SetKey derives the tables p_ and s_ and has to run before any block is processed;
 * Rounds walks them forwards to encrypt and backwards to decrypt. The chain lives in chain_ and
 * carries over from call to call, so data can be handled in pieces. TCryptor64 holds the plain
 * chained loop over CryptBlock, and TBlowfish a faster one with the same results.
 */
#include "crypto/qxBlowFish.h"

#include <cstring>

#include "rtl/Streams.h"

namespace {
#include "crypto/qxBlowFishTables.inc"

constexpr int kBlock = 8;

inline void XorBlock(uint8_t* target, const uint8_t* source)
{
    for (int i = 0; i < kBlock; ++i)
        target[i] ^= source[i];
}

// The round function, with the four S-boxes addressed as one table.
inline uint32_t F(const uint32_t* s, uint32_t x)
{
    // Each byte of x indexes its own 256 entries: 0x01020304 reads s[1], s[258], s[515] and
    // s[772]. The mix of additions and XOR has to keep this order.
    return ((s[x >> 24] + s[256 + ((x >> 16) & 255)]) ^ s[512 + ((x >> 8) & 255)]) + s[768 + (x & 255)];
}

// Sixteen rounds, two per step, with the P-array walked forwards (step +1) or backwards (step -1).
// Swapping the halves is folded into which half each round changes.
template <int Step>
inline void Rounds(const uint32_t* p, const uint32_t* s, uint32_t& left, uint32_t& right)
{
    // Forwards the keys run from p[0] to p[17], backwards from p[17] to p[0]; that order is the
    // sole difference between encrypting and decrypting.
    constexpr int first = Step > 0 ? 0 : 17;
    uint32_t a = left ^ p[first];
    uint32_t b = right;
    for (int k = 1; k <= 16; k += 2) {
        b ^= F(s, a) ^ p[first + Step * k];
        a ^= F(s, b) ^ p[first + Step * (k + 1)];
    }
    b ^= p[first + Step * 17];
    // The halves leave exchanged, which lets the same code undo itself with the keys reversed.
    left = b;
    right = a;
}

// Rounds on several independent blocks at once, so that their table lookups overlap.
template <int Step, int Lanes>
inline void RoundsInterleaved(const uint32_t* p, const uint32_t* s, uint32_t* left, uint32_t* right)
{
    constexpr int first = Step > 0 ? 0 : 17;
    uint32_t a[Lanes], b[Lanes];
    for (int i = 0; i < Lanes; ++i) {
        a[i] = left[i] ^ p[first];
        b[i] = right[i];
    }
    for (int k = 1; k <= 16; k += 2) {
        for (int i = 0; i < Lanes; ++i)
            b[i] ^= F(s, a[i]) ^ p[first + Step * k];
        for (int i = 0; i < Lanes; ++i)
            a[i] ^= F(s, b[i]) ^ p[first + Step * (k + 1)];
    }
    for (int i = 0; i < Lanes; ++i) {
        left[i] = b[i] ^ p[first + Step * 17];
        right[i] = a[i];
    }
}

}  // namespace

void TCryptor::SetIV(const void* iv)
{
    // Reads as many bytes as chain_ holds, so iv must point to at least that many.
    std::memcpy(chain_.data(), iv, chain_.size());
}

// Works in place on whole blocks: of 20 bytes, 16 are processed and the last 4 stay as they are.
// Only the value 1 encrypts; any other decrypts. Data split over several calls gives the same
// result as one call if each piece but the last is a multiple of 8 bytes.
void TCryptor64::CryptBuffer(void* buffer, int32_t length, int encrypt)
{
    uint8_t* block = static_cast<uint8_t*>(buffer);
    uint8_t* chain = chain_.data();
    for (int32_t n = length / kBlock; n > 0; --n, block += kBlock) {
        if (encrypt == 1) {
            XorBlock(block, chain);
            CryptBlock(block, 1);
            std::memcpy(chain, block, kBlock);
        } else {
            // The ciphertext is saved first, because decrypting overwrites it and the next block
            // needs it as its chain.
            uint8_t cipher[kBlock];
            std::memcpy(cipher, block, kBlock);
            CryptBlock(block, 0);
            XorBlock(block, chain);
            std::memcpy(chain, cipher, kBlock);
        }
    }
}

void TCryptor64::CryptBufferFromStart(void* buffer, int32_t length, int encrypt)
{
    // Drops what earlier calls or SetIV left, so the result depends on the key and this buffer
    // alone.
    std::memset(chain_.data(), 0, chain_.size());
    CryptBuffer(buffer, length, encrypt);
}

void TBlowfish::EncryptPair(uint32_t& left, uint32_t& right) const
{
    Rounds<+1>(p_, s_, left, right);
}

void TBlowfish::DecryptPair(uint32_t& left, uint32_t& right) const
{
    Rounds<-1>(p_, s_, left, right);
}

void TBlowfish::SetKey(const std::string& key)
{
    key_ = key;
    std::memcpy(p_, kInitialP, sizeof p_);
    std::memcpy(s_, kInitialS, sizeof s_);
    // Without a byte in the key, the loop below would have nothing to read and would take a
    // remainder by zero.
    if (key.empty())
        return;

    // The key is repeated over all 18 words without restarting at a word: a key of bytes a, b, c
    // gives a b c a, then b c a b.
    size_t next = 0;
    for (uint32_t& word : p_) {
        uint32_t data = 0;
        for (int i = 0; i < 4; ++i) {
            // Without the cast, a negative char would be sign-extended and set all the higher bits
            // of data.
            data = (data << 8) | static_cast<uint8_t>(key[next]);
            next = (next + 1) % key.size();
        }
        word ^= data;
    }

    // Each pair is the encryption of the one before, made with the tables as replaced so far. The
    // order is therefore part of the result: first p_ in 9 steps, then s_ in 512.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptPair(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (int j = 0; j < 1024; j += 2) {
        EncryptPair(left, right);
        s_[j] = left;
        s_[j + 1] = right;
    }
}

void TBlowfish::CryptBlock(uint8_t* block, int encrypt)
{
    uint32_t left = LoadBigEndian32(block);
    uint32_t right = LoadBigEndian32(block + 4);
    if (encrypt == 1)
        EncryptPair(left, right);
    else
        DecryptPair(left, right);
    StoreBigEndian32(block, left);
    StoreBigEndian32(block + 4, right);
}

// The chained loop of TCryptor64 with the block transform inlined and the chain kept in
// registers; the results are the same, only faster. Decryption does not feed one block's
// result into the next, so it works on several blocks at a time.
void TBlowfish::CryptBuffer(void* buffer, int32_t length, int encrypt)
{
    uint8_t* block = static_cast<uint8_t*>(buffer);
    uint32_t chainLeft = LoadBigEndian32(chain_.data());
    uint32_t chainRight = LoadBigEndian32(chain_.data() + 4);
    int32_t n = length / kBlock;
    if (encrypt == 1) {
        for (; n > 0; --n, block += kBlock) {
            // The chain doubles as the working block: after EncryptPair it holds the ciphertext,
            // which is both the output and the next chain.
            chainLeft ^= LoadBigEndian32(block);
            chainRight ^= LoadBigEndian32(block + 4);
            EncryptPair(chainLeft, chainRight);
            StoreBigEndian32(block, chainLeft);
            StoreBigEndian32(block + 4, chainRight);
        }
    } else {
        constexpr int kLanes = 4;
        for (; n > 0; ) {
            // Fewer than four remaining blocks go one by one: 11 blocks are taken as 4, 4, 1, 1,
            // 1.
            const int lanes = n >= kLanes ? kLanes : 1;
            uint32_t left[kLanes], right[kLanes], cipherLeft[kLanes], cipherRight[kLanes];
            for (int i = 0; i < lanes; ++i) {
                // Copies of the ciphertext are kept, since the stores below overwrite it in the
                // buffer.
                cipherLeft[i] = left[i] = LoadBigEndian32(block + kBlock * i);
                cipherRight[i] = right[i] = LoadBigEndian32(block + kBlock * i + 4);
            }
            if (lanes == kLanes)
                RoundsInterleaved<-1, kLanes>(p_, s_, left, right);
            else
                DecryptPair(left[0], right[0]);
            for (int i = 0; i < lanes; ++i) {
                StoreBigEndian32(block + kBlock * i, left[i] ^ chainLeft);
                StoreBigEndian32(block + kBlock * i + 4, right[i] ^ chainRight);
                // Lane i+1 needs the ciphertext of lane i, so this loop has to run in ascending
                // order.
                chainLeft = cipherLeft[i];
                chainRight = cipherRight[i];
            }
            n -= lanes;
            block += kBlock * lanes;
        }
    }
    // Written back so that the next call continues where this one stopped.
    StoreBigEndian32(chain_.data(), chainLeft);
    StoreBigEndian32(chain_.data() + 4, chainRight);
}
