// SHA-256, for the checks of downloaded and local storage files against the hash their
// description gives. Pure code; fed in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Errors.h"
#include "rtl/Streams.h"

class TSha256 {
public:
    using TDigest = std::array<uint8_t, 32>;

    TSha256();
    void Update(const void* data, size_t size);
    // Ends the hash; the object is spent afterwards.
    TDigest Finish();

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;
};

// 64 lower-case hexadecimal digits.
std::string DigestHex(const TSha256::TDigest& digest);
// True for exactly 64 hexadecimal digits, in either letter case.
bool IsSha256Hex(const std::string& text);

// Reads through to its source and hashes every byte that passes: what is parsed is what is
// hashed, read once.
class TSha256Reader : public TStream {
public:
    explicit TSha256Reader(TStream& source) : source_(source) {}

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;  // read-only
    TResult<int64_t> Seek(int64_t offset, int origin) override;          // only to ask the position
    // The hash of the bytes read so far; the reader is spent afterwards.
    std::string FinishHex() { return DigestHex(hash_.Finish()); }

private:
    TStream& source_;
    TSha256 hash_;
};

// Hashes the rest of a stream, in pieces: memory stays the same whatever its size.
TStatus StreamSha256Hex(TStream& source, std::string& hex);
