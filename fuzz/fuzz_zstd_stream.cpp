// zstd frames: any bytes decoded with any expected size in reads of any length; and any bytes
// compressed into frames, which must decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <zstd.h>

#include "rtl/Errors.h"
#include "rtl/ZstdStreams.h"

namespace {

// Decodes everything; the stream never hands out more than it was told to expect.
void DecodeHostileBytes(const uint8_t* data, size_t size, int64_t decodedSize, int32_t readSize)
{
    TReadOnlyMemoryStream source(data, static_cast<int64_t>(size));
    TZstdDecodeStream stream(source, decodedSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(readSize));
    int64_t delivered = 0;
    for (;;) {
        const TResult<int32_t> n = stream.Read(buffer.data(), readSize);
        if (!n) {
            if (!LastError().Is(TErrorKind::DecompressionError))
                __builtin_trap();
            DiscardError();
            return;
        }
        if (*n < 0 || *n > readSize)
            __builtin_trap();
        if (*n == 0)
            break;
        delivered += *n;
        if (delivered > decodedSize || stream.MemoryInUse() > kZstdWindowLimit + (1 << 20))
            __builtin_trap();
    }
    if (delivered != decodedSize)
        __builtin_trap();
}

// Compresses the bytes into two frames with checksums (one when there are none: nothing may
// follow the last byte, not even an empty frame) and decodes them again.
void RoundTrip(const uint8_t* data, size_t size, int32_t readSize)
{
    std::vector<uint8_t> stored;
    const size_t half = size / 2;
    std::vector<std::pair<size_t, size_t>> parts = {{0, half}};
    if (size > 0)
        parts.push_back({half, size - half});
    for (const auto& [from, length] : parts) {
        std::vector<uint8_t> frame(ZSTD_compressBound(length));
        ZSTD_CCtx* context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
        const size_t n = ZSTD_compress2(context, frame.data(), frame.size(), data + from, length);
        ZSTD_freeCCtx(context);
        if (ZSTD_isError(n))
            __builtin_trap();
        stored.insert(stored.end(), frame.begin(), frame.begin() + n);
    }
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TZstdDecodeStream stream(source, static_cast<int64_t>(size));
    std::vector<uint8_t> decoded, buffer(static_cast<size_t>(readSize));
    for (;;) {
        const TResult<int32_t> n = stream.Read(buffer.data(), readSize);
        if (!n)
            __builtin_trap();
        if (*n == 0)
            break;
        decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + *n);
    }
    if (decoded.size() != size || (size > 0 && std::memcmp(decoded.data(), data, size) != 0))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose: the mode, the read length and the expected size.
    const bool roundTrip = data[0] & 1;
    const int32_t readSize = 1 + (data[1] << 4) + (data[0] >> 1);
    const int64_t decodedSize = (int64_t(data[2]) << 8 | data[3]) * 61;
    data += 4;
    size -= 4;
    if (roundTrip)
        RoundTrip(data, size, readSize);
    else
        DecodeHostileBytes(data, size, decodedSize, readSize);
    return 0;
}
