// Helpers of the storage tests: storage files made by the writer, whole-file bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StgWriter.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "storage/qxsFile.h"
#include "support/TestSupport.h"

// The whole file; a file that cannot be read fails the running test.
inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadFileText(path, text)) << LastError().Message;
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    EXPECT_TRUE(WriteFileText(path, std::string(bytes.begin(), bytes.end()))) << LastError().Message;
}

inline TStgWriterMember Member(const std::string& name, int32_t id, std::vector<uint8_t> data,
                               uint16_t attributes = saComponentFile)
{
    TStgWriterMember member;
    member.Name = name;
    member.ID = id;
    member.Attributes = attributes;
    member.Data = std::move(data);
    return member;
}

inline TStgWriterOptions Options(uint16_t flags, const std::string& password = "", uint16_t version = kStgVersion100)
{
    TStgWriterOptions options;
    options.Flags = flags;
    options.Password = password;
    options.Version = version;
    return options;
}

// Writes a storage file with the writer; a failure fails the running test.
inline void MakeStorageFile(const std::string& path, const TStgWriterOptions& options,
                            const std::vector<TStgWriterMember>& members)
{
    EXPECT_TRUE(WriteStorageFile(path, options, members)) << LastError().Message;
}

// The header and directory of a storage file; a file that cannot be listed fails the
// running test.
inline TStgListing Listing(const std::string& path)
{
    TStgListing listing;
    EXPECT_TRUE(ReadStorageListing(path, listing)) << LastError().Message;
    return listing;
}

// What an open that should not fail gives: its result code, or kOpenFailed (no code of the
// reader's) after failing the running test.
constexpr TStgResult kOpenFailed = 0xFFFF;

inline TStgResult OpenResult(TqxFileStg& storage, const std::string& path, const std::string& password)
{
    const TResult<TStgResult> result = storage.Open(path, password);
    if (!result) {
        ADD_FAILURE() << "opening " << path << " failed: " << LastError().Message;
        return kOpenFailed;
    }
    return *result;
}

// The plain bytes of member id, extracted through the reader.
inline std::vector<uint8_t> Extracted(TqxFileStg& storage, int32_t id)
{
    TMemoryStream target;
    if (storage.ExtractMemberTo(id, target) != stgOK)
        return {};
    return target.Bytes();
}

// Rewrites directory entry index of a storage file after change has altered it.
template <typename TChange>
void RewriteEntry(const std::string& path, int32_t index, TChange change)
{
    const TStgListing listing = Listing(path);
    ASSERT_LT(size_t(index), listing.Directory.size());
    TStgDirEntry entry = listing.Directory[static_cast<size_t>(index)].Entry;
    change(entry);
    TFileStream file;
    ASSERT_TRUE(file.Open(path, TFileMode::OpenReadWrite)) << LastError().Message;
    EXPECT_TRUE(WriteStgDirEntry(file, listing.Head, index, entry)) << LastError().Message;
}

inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

inline int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<int32_t>(uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) |
                                (uint32_t(bytes[at + 2]) << 16) | (uint32_t(bytes[at + 3]) << 24));
}
