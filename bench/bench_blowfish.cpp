// Blowfish CBC decryption of 64 MiB: this program's cipher beside OpenSSL's, measured in one run.
#include <openssl/blowfish.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/qxBlowFish.h"

namespace {

constexpr size_t kSize = 64u << 20;
constexpr int kRounds = 5;

// Times each of the kRounds runs on a monotonic clock and keeps the shortest, so a round slowed by
// other work on the machine does not count.
template <typename Body>
double BestSeconds(Body body)
{
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main()
{
    const std::string key = "benchmark password";
    std::vector<uint8_t> data(kSize);
    // The multiplier alone repeats every 256 bytes; the shifted term moves the pattern on every
    // 512, so byte 0 is 0 and byte 512 is 1.
    for (size_t i = 0; i < kSize; ++i)
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    std::vector<uint8_t> out(kSize);

    const double ours = BestSeconds([&] {
        TBlowfish cipher;
        cipher.SetKey(key);
        // Works in place, so each round decrypts the previous round's output; the cipher does the
        // same work whatever the bytes.
        cipher.Decrypt(data.data(), static_cast<int32_t>(kSize));
    });

    BF_KEY bfKey;
    BF_set_key(&bfKey, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    const double openssl = BestSeconds([&] {
        // BF_cbc_encrypt overwrites the IV with its chaining state, so each round needs a new
        // zeroed one.
        unsigned char iv[8] = {};
        BF_cbc_encrypt(data.data(), out.data(), static_cast<long>(kSize), &bfKey, iv, BF_DECRYPT);
    });

    // Both decrypted data in place of one another's input; check they agree on a fresh copy.
    std::vector<uint8_t> check(data.begin(), data.begin() + 4096), reference(4096);
    TBlowfish cipher;
    cipher.SetKey(key);
    cipher.Decrypt(check.data(), 4096);
    unsigned char iv[8] = {};
    // CBC decryption of a block needs only that block and the one before, so a 4096-byte prefix
    // can be compared alone.
    BF_cbc_encrypt(data.data(), reference.data(), 4096, &bfKey, iv, BF_DECRYPT);
    const bool agree = check == reference;

    const double mb = static_cast<double>(kSize) / 1e6;
    std::printf("blowfish-cbc-decrypt 64 MiB, best of %d\n", kRounds);
    std::printf("  ours:    %8.1f MB/s\n", mb / ours);
    std::printf("  openssl: %8.1f MB/s\n", mb / openssl);
    // Time over time: 0.5 s for OpenSSL against 0.4 s here gives 1.25, above 1 when this cipher is
    // faster.
    std::printf("  ratio:   %8.2f (target >= 1.00)%s\n", openssl / ours, agree ? "" : "  OUTPUTS DIFFER");
    return agree ? 0 : 1;
}
