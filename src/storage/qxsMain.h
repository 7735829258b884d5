// The records of a storage file: its 200-byte header, the extra data of version 0x0101 and
// the directory of scrambled 145-byte entries. Shared by the reader and the writer tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "storage/qxsConst.h"

// A fixed-layout record keeps every byte as read, so that the bytes nobody interprets are
// written back unchanged.
class TStgRecord {
public:
    uint8_t* Bytes() { return bytes_.data(); }
    const uint8_t* Bytes() const { return bytes_.data(); }

protected:
    explicit TStgRecord(int32_t size) : bytes_(static_cast<size_t>(size), 0) {}
    uint16_t GetU16(size_t at) const;
    int32_t GetI32(size_t at) const;
    void SetU16(size_t at, uint16_t value);
    void SetI32(size_t at, int32_t value);

    std::vector<uint8_t> bytes_;
};

class TStgHeader : public TStgRecord {
public:
    TStgHeader() : TStgRecord(kStgHeaderSize) {}

    uint16_t Signature() const { return GetU16(0); }
    uint16_t Version() const { return GetU16(168); }
    uint16_t Flags() const { return GetU16(170); }
    const uint8_t* PasswordCheck() const { return bytes_.data() + 172; }
    int32_t MemberAreaSize() const { return GetI32(192); }
    int32_t MemberHeaderSize() const { return GetI32(196); }

    void SetSignature(uint16_t value) { SetU16(0, value); }
    void SetVersion(uint16_t value) { SetU16(168, value); }
    void SetFlags(uint16_t value) { SetU16(170, value); }
    void SetPasswordCheck(const std::vector<uint8_t>& block);
    void SetMemberAreaSize(int32_t value) { SetI32(192, value); }
    void SetMemberHeaderSize(int32_t value) { SetI32(196, value); }

    // Only version 0x0101 carries the extra length and the extra data.
    bool HasExtraData() const { return Version() == kStgVersion101; }
    // Version 0x0101 and later must start with the signature.
    bool SignatureValid() const { return Version() < kStgVersion101 || Signature() == kStgSignature; }

};

// One directory entry as it lies in the file, unscrambled.
class TStgDirEntry : public TStgRecord {
public:
    TStgDirEntry() : TStgRecord(kStgDirEntrySize) {}

    // The length byte is cut to the field's 64 characters.
    std::string Name() const;
    int32_t ID() const { return GetI32(65); }
    int32_t Offset() const { return GetI32(69); }
    int32_t Aux1() const { return GetI32(73); }
    int32_t StoredSize() const { return GetI32(77); }
    uint16_t Aux2() const { return GetU16(81); }
    uint16_t Attributes() const { return GetU16(83); }
    const uint8_t* Aux3() const { return bytes_.data() + 85; }
    const uint8_t* Aux4() const { return bytes_.data() + 93; }
    const uint8_t* Aux5() const { return bytes_.data() + 101; }

    // Names longer than 64 characters are cut.
    void SetName(const std::string& name);
    void SetID(int32_t value) { SetI32(65, value); }
    void SetOffset(int32_t value) { SetI32(69, value); }
    void SetStoredSize(int32_t value) { SetI32(77, value); }
    void SetAttributes(uint16_t value) { SetU16(83, value); }

};

struct TStgDirItem {
    std::string Name;
    TStgDirEntry Entry;
};
using TStgDirectory = std::vector<TStgDirItem>;

// The filter flags of a member pipeline for the flags of a storage header.
uint32_t MemberFilterFlags(uint16_t headerFlags);
// The bytes from a member's start to its stored data: 2 + 8 for each filter, the source counted.
int32_t MemberHeaderSizeFor(uint32_t filterFlags);

struct TStgFileHead {
    TStgHeader Header;
    std::vector<uint8_t> Extra;  // version 0x0101 only
    // 200, or 204 + extra length for version 0x0101.
    int32_t HeaderSize() const;
};

// Reads the header and, for version 0x0101, the extra data from offset 0: whether they were
// there. The value is false for a file too short for them, a negative extra length or extra
// data beyond the file's end; the stream's other failures (a file that cannot be read) fail
// the step.
TResult<bool> ReadStgFileHead(TStream& stream, TStgFileHead& head);
TStatus WriteStgFileHead(TStream& stream, const TStgFileHead& head);

// The directory lies at header size + member area size. An unreadable count or a position
// outside the file gives an empty directory; entries beyond the file's end are left out.
TStatus ReadStgDirectory(TStream& stream, const TStgFileHead& head, TStgDirectory& directory);
TStatus WriteStgDirectory(TStream& stream, const TStgFileHead& head, const TStgDirectory& directory);
// Rewrites one entry in place, scrambled.
TStatus WriteStgDirEntry(TStream& stream, const TStgFileHead& head, int32_t index, const TStgDirEntry& entry);
