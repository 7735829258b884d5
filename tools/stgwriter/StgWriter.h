// Makes storage files: the vendor's side of the component storage format.
#pragma once

#include <cstdint>
#include <optional>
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
    std::string Name;  // 1 to kStgNameMax (64) characters, all stored
    int32_t ID = 0;
    uint16_t Attributes = saComponentFile;
    std::vector<uint8_t> Data;
};

// Why name cannot be a member's name, as a clause: an empty name, or one longer than the
// directory entry's field holds (which the reader would find only by its first 64
// characters). Empty when it can.
std::string MemberNameRefusal(const std::string& name);

// Creates or overwrites the storage file. Members pass through the same filters as the
// reader's, in write mode, in the pieces the reader expects. A member name that
// MemberNameRefusal refuses fails before the file is touched.
TStatus WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                         const std::vector<TStgWriterMember>& members);

// Marks the first live member named name (letter case ignored) as deleted, and with
// requestCompaction sets the header flag that makes the next reader compact the file.
// The value is false when no such member exists. The member's bytes stay where they are.
TResult<bool> MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction);

struct TStgListing {
    TStgFileHead Head;
    TStgDirectory Directory;
};

// Reads a storage file's header and directory without opening it for writing. Fails for a
// file whose header cannot be read.
TStatus ReadStorageListing(const std::string& path, TStgListing& listing);
// One line for the header, one for each entry.
std::vector<std::string> ListingLines(const TStgListing& listing);

// What a check of a storage file found.
struct TStgCheck {
    std::vector<std::string> problems;  // one sentence each; none when the file checks out
    bool keyUnknown = false;            // members pass through Blowfish with no known key: not decoded
};

// Checks a storage file as its reader will take it, without writing to it: a header the
// reader refuses (too short, no signature where one is needed), a member header size the
// flags do not give, a directory outside the file, cut short or followed by bytes, an entry
// whose member lies outside the member area or whose name is longer than its field, and
// every live member decoded through the file's filters to its recorded size. Through
// Blowfish only with a known key: the given password, or the empty one (the component
// setup's) when the file's password check takes it. Fails only when the file cannot be
// read.
TStatus CheckStorageFile(const std::string& path, const std::optional<std::string>& password, TStgCheck& check);
