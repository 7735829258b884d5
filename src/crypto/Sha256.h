// SHA-256, for the checks of downloaded and local storage files against the hash their
// description gives. Pure code; fed in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
