/*
 * Computes SHA-256 over data that arrives in pieces, and offers it as a stream that hashes what is
 * read through it. Update cuts the input into 64-byte blocks for Compress, which folds each into
 * state_; a remainder waits in buffer_. Finish adds the padding through the same path and writes
 * the state out as the digest. StreamSha256Hex reads a source to its end through a TSha256Reader
 * for the sake of the hash alone.
 */
#include "crypto/Sha256.h"

#include <cstring>

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Holds for bits from 1 to 31; with 0 the second shift would be by 32, which is undefined.
inline uint32_t RotateRight(uint32_t value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

inline uint32_t ReadBigEndian(const uint8_t* p)
{
    // The casts come before the shifts because a uint8_t is promoted to a signed int, where a
    // first byte of 0x80 or more would not fit after a shift by 24.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

TSha256::TSha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void TSha256::Compress(const uint8_t* block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = ReadBigEndian(block + 4 * i);
    // Every further word is built from four earlier ones: w[16] from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        // The values move down one place, starting from the last, so that each is read before it
        // is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the old state, not stored over it; this links each block to all those
    // before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void TSha256::Update(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
        // With nothing waiting, whole blocks are compressed straight from the caller's memory. Of
        // 100 bytes, 64 go this way and 36 are buffered; if 30 more follow, 28 complete that block
        // and 2 remain.
        if (buffered_ == 0 && size >= buffer_.size()) {
            Compress(bytes);
            bytes += buffer_.size();
            size -= buffer_.size();
            continue;
        }
        const size_t take = size < buffer_.size() - buffered_ ? size : buffer_.size() - buffered_;
        std::memcpy(buffer_.data() + buffered_, bytes, take);
        buffered_ += take;
        bytes += take;
        size -= take;
        if (buffered_ == buffer_.size()) {
            Compress(buffer_.data());
            buffered_ = 0;
        }
    }
}

TSha256::TDigest TSha256::Finish()
{
    // Taken before the padding goes through Update, which adds to length_.
    const uint64_t bits = length_ * 8;
    // With 3 bytes buffered, 53 of padding and 8 of length complete one block; with 60 buffered,
    // 60 and 8 fill up a second. The longest case, 56 buffered, takes 64 and 8, exactly this
    // array.
    uint8_t padding[72] = {0x80};
    // Pads to 56 bytes past a block boundary, then the length in bits, big-endian.
    const size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // The buffer ends exactly full and is compressed, so state_ now covers the whole message.
    Update(padding, padLength + 8);
    TDigest digest;
    for (size_t i = 0; i < state_.size(); ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + static_cast<size_t>(j)] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

std::string DigestHex(const TSha256::TDigest& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

bool IsSha256Hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

TResult<int32_t> TSha256Reader::Read(void* buffer, int32_t count)
{
    const TResult<int32_t> read = source_.Read(buffer, count);
    // Hashes the bytes delivered, not the count asked for; an end of stream or a failure leaves
    // the hash as it was.
    if (read && *read > 0)
        hash_.Update(buffer, static_cast<size_t>(*read));
    return read;
}

TResult<int32_t> TSha256Reader::Write(const void*, int32_t)
{
    return WriteNotSupported();
}

TResult<int64_t> TSha256Reader::Seek(int64_t offset, int origin)
{
    // A move would leave bytes out of the hash or count them twice.
    if (offset != 0 || origin != soCurrent)
        return InvalidStreamOperation();
    return source_.Seek(0, soCurrent);
}

TStatus StreamSha256Hex(TStream& source, std::string& hex)
{
    TSha256Reader reader(source);
    char buffer[16384];
    for (;;) {
        const TResult<int32_t> read = reader.Read(buffer, sizeof buffer);
        YB_TRY(read);
        // A short read is no end; only a read of 0 bytes is. A failed read returns earlier and
        // leaves hex unchanged.
        if (*read == 0)
            break;
    }
    hex = reader.FinishHex();
    return TStatus::Success();
}
