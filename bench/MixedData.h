// Test data for the benchmarks: text-like, structured and random bytes, the mix a product
// folder holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

// kind 0: words of text, 1: 16-byte records with a counter, 2: random bytes.
inline std::vector<uint8_t> MixedFile(size_t size, int kind, uint32_t seed)
{
    static const char* const words[] = {"setup ", "file ", "folder ", "the ", "product ", "version ", "\r\n",
                                        "install ", "data ", "of ", "and ", "Windows ", "program ", "= ", "1 "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    while (bytes.size() < size) {
        if (kind == 0) {
            const char* word = words[next() % std::size(words)];
            bytes.insert(bytes.end(), word, word + std::strlen(word));
        } else if (kind == 1) {
            const uint32_t record[4] = {static_cast<uint32_t>(bytes.size()), 0x00400000u, next() & 0xFF, 0};
            const auto* p = reinterpret_cast<const uint8_t*>(record);
            bytes.insert(bytes.end(), p, p + sizeof record);
        } else {
            bytes.push_back(static_cast<uint8_t>(next() >> 24));
        }
    }
    bytes.resize(size);
    return bytes;
}

// The benchmarks' product: about 100 MB in files of 1 KB to 8 MB, most files small, most
// bytes in the large ones.
constexpr size_t kMixedTotal = 100u << 20;

struct TMixedFileSpec {
    size_t size;
    int kind;
};

// The i-th file, when total bytes came before it.
inline TMixedFileSpec MixedFileSpec(uint32_t i, size_t total)
{
    size_t size = size_t(1024) << (i * 5 % 14);
    if (size > kMixedTotal - total)
        size = kMixedTotal - total;
    return {size, i % 10 < 5 ? 0 : i % 10 < 8 ? 1 : 2};
}
