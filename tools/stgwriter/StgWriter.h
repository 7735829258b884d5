// Makes storage files: the vendor's side of the component storage format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
void WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                      const std::vector<TStgWriterMember>& members);

// Marks the first live member named name (letter case ignored) as deleted, and with
// requestCompaction sets the header flag that makes the next reader compact the file.
// False when no such member exists. The member's bytes stay where they are.
bool MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction);

struct TStgListing {
    TStgFileHead Head;
    TStgDirectory Directory;
};

// Reads a storage file's header and directory without opening it for writing. Raises EError
// for a file whose header cannot be read.
TStgListing ReadStorageListing(const std::string& path);
// One line for the header, one for each entry.
std::vector<std::string> ListingLines(const TStgListing& listing);
