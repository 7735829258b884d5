// The fixed values of storage files: result codes, flags, sizes and the scrambler key.
#pragma once

#include <cstdint>

// The key comes from the build so that the reader and the tool that writes storage files
// can never disagree on it.
#ifndef YB_STORAGE_SCRAMBLER_KEY
#error "YB_STORAGE_SCRAMBLER_KEY must be defined by the build (src/storage/CMakeLists.txt)"
#endif
constexpr uint32_t kStgScramblerKey = YB_STORAGE_SCRAMBLER_KEY;

// Result codes of the storage operations and access functions.
using TStgResult = uint16_t;
constexpr TStgResult stgOK = 0;
constexpr TStgResult stgExtractFailed = 1;
constexpr TStgResult stgFileNotFound = 2;
constexpr TStgResult stgInvalidHandle = 4;
constexpr TStgResult stgWrongPassword = 5;
constexpr TStgResult stgBadHeader = 7;
constexpr TStgResult stgAlreadyOpen = 9;
constexpr TStgResult stgNoMatch = 14;
constexpr TStgResult stgIDNotFound = 15;

// Flags of the storage file header.
constexpr uint16_t sfPassword = 0x0001;
constexpr uint16_t sfBlowFish = 0x0002;
constexpr uint16_t sfZip = 0x0004;
constexpr uint16_t sfXORScrambler = 0x0008;
constexpr uint16_t sfCompact = 0x0010;

// Filter flags of a member pipeline (another bit order than the header's).
constexpr uint32_t mfZip = 0x1;
constexpr uint32_t mfBlowFish = 0x2;
constexpr uint32_t mfXORScrambler = 0x4;

// Directory entry attributes.
constexpr uint16_t saDeleted = 0x0080;
constexpr uint16_t saComponentFile = 0x0200;

constexpr uint16_t kStgVersion100 = 0x0100;
constexpr uint16_t kStgVersion101 = 0x0101;
constexpr uint16_t kStgSignature = 0x7777;

constexpr int32_t kStgHeaderSize = 200;
constexpr int32_t kStgDirEntrySize = 145;
constexpr int32_t kStgNameMax = 64;
constexpr int32_t kStgPasswordMax = 16;

// Every bulk transfer moves pieces of this size (a multiple of 4, which the scrambler needs).
constexpr int32_t kStgPieceSize = 32764;

// Mode of a member pipeline opened for reading; writing uses kStgWriteMode.
constexpr uint8_t kStgReadMode = 1;
constexpr uint8_t kStgWriteMode = 14;
