// CRC-32 as zlib and the gzip format compute it, bit by bit: no tables.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc over size bytes (start from 0).
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* bytes, size_t size);
