/*
 * Computes a CRC-32 bit by bit; inverting on entry and exit lets calls be chained.
 */
#include "rtl/Crc32.h"

uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* bytes, size_t size)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
