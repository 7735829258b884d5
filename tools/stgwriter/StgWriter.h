// Makes storage files: the vendor's side of the component storage format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "storage/qxsConst.h"
#include "storage/qxsMain.h"

struct TStgWriterOptions {
    uint16_t Version = kStgVersion100;
    uint16_t Flags = 0;              // sfPassword, sfBlowFish, sfZip, sfXORScrambler, sfCompact
    std::string Password;            // only its first 16 characters count
    std::vector<uint8_t> ExtraData;  // stored by version 0x0101 only
};

struct TStgWriterMember {
    std::string Name;  // at most 64 characters are stored
    int32_t ID = 0;
    uint16_t Attributes = saComponentFile;
    std::vector<uint8_t> Data;
};

// Creates or overwrites the storage file. Members pass through the same filters as the
// reader's, in write mode, in the pieces the reader expects.
TStatus WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                         const std::vector<TStgWriterMember>& members);

// Marks the first live member named name (letter case ignored) as deleted, and with
// requestCompaction sets the header flag that makes the next reader compact the file.
// marked is false when no such member exists. The member's bytes stay where they are.
TStatus MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction, bool& marked);

struct TStgListing {
    TStgFileHead Head;
    TStgDirectory Directory;
};

// Reads a storage file's header and directory without opening it for writing. Fails for a
// file whose header cannot be read.
TStatus ReadStorageListing(const std::string& path, TStgListing& listing);
// One line for the header, one for each entry.
std::vector<std::string> ListingLines(const TStgListing& listing);
