// zlib's inflate refers to its CRC-32 for gzip streams, and with it come zlib's CRC tables
// (8 KB, 12 KB on 64-bit). The programs that only read zlib streams, whose check is Adler-32,
// link this one in its place: the same results, without tables.
#include <zlib.h>

#include "rtl/Crc32.h"

uLong crc32(uLong crc, const Bytef* buf, uInt len)
{
    if (!buf)
        return 0;
    return BitwiseCrc32(static_cast<uint32_t>(crc), buf, len);
}
