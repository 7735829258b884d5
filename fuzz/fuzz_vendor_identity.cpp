// ybpack reads a vendor's icon file and, when it lists a program, its version information:
// both must raise or give what the bytes hold, never read outside them or loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ToolErrors.h"
#include "VendorIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        for (const TIconImage& image : ParseIconFile(bytes, "fuzz.ico"))
            if (image.data.empty() || image.data.size() > size)
                std::abort();
    } catch (const EError&) {
    }
    try {
        // What was read writes again and reads back the same.
        const TVersionInfo info = ReadVersionResource(bytes);
        TVersionInfo again;
        std::copy(info.version, info.version + 4, again.version);
        again.strings = info.strings;
        if (ReadVersionResource(VersionResourceBytes(again)).strings != info.strings)
            std::abort();
    } catch (const EError&) {
    }
    return 0;
}
