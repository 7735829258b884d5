// The table-less CRC-32 that stands in for zlib's in the setup programs gives zlib's results.
#include <gtest/gtest.h>

#include <zlib.h>

#include "rtl/Crc32.h"
#include "support/TestSupport.h"

namespace {

TEST(Crc32, GivesZlibsResultsInOneGoAndInPieces)
{
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits, so this line does
    // not depend on zlib.
    EXPECT_EQ(BitwiseCrc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    for (const size_t size : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(100003)}) {
        const std::vector<uint8_t> bytes = PatternBytes(size, 11);
        const uLong expected = crc32(crc32(0, Z_NULL, 0), bytes.data(), static_cast<uInt>(size));
        EXPECT_EQ(BitwiseCrc32(0, bytes.data(), size), expected) << size;
        // Sizes 0 and 1 give an empty first piece, size 7 splits into 2 and 5. The first result
        // must carry over as the second call's start value.
        const size_t half = size / 3;
        const uint32_t first = BitwiseCrc32(0, bytes.data(), half);
        EXPECT_EQ(BitwiseCrc32(first, bytes.data() + half, size - half), expected) << size;
    }
}

}  // namespace
