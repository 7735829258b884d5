// Encrypted entries: any stored bytes, any declared plain size, any pattern of reads and seeks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/qxStream.h"
#include "rtl/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int32_t plainSize;
    std::memcpy(&plainSize, data, 4);
    plainSize %= 1 << 20;
    data += 4;
    size -= 4;
    const size_t controls = size < 16 ? size : 16;
    TReadOnlyMemoryStream source(data + controls, static_cast<int64_t>(size - controls));
    auto cipher = TBlowfish::Create();
    cipher->SetKey("fuzz");
    TDeCryptStream stream(std::move(cipher), source, plainSize);
    std::vector<uint8_t> buffer(70000);
    int64_t delivered = 0;
    for (size_t i = 0; i < controls; ++i) {
        const uint8_t control = data[i];
        if (control & 0x80) {
            // A seek outside the plain size fails, and must fail as a stream error.
            if (!stream.Seek(static_cast<int8_t>(control << 1), control & 3)) {
                if (!LastError().Is(TErrorKind::StreamError))
                    __builtin_trap();
                DiscardError();
            }
            continue;
        }
        const int32_t want = control == 0 ? 70000 : control * 37;
        // The source is memory: a read cannot fail.
        const TResult<int32_t> n = stream.Read(buffer.data(), want);
        if (!n || *n > want)
            __builtin_trap();
        delivered += *n;
    }
    if (plainSize >= 0 && delivered > plainSize * int64_t(controls + 1))
        __builtin_trap();
    return 0;
}
