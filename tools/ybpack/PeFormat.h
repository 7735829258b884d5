// The headers of a Windows module (PE/COFF), read from any stream with every offset and
// size checked against the file, and the image checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"

// Bounds-checked little-endian reads at absolute offsets of a module's file: every offset
// in a module comes from the file itself.
class TModuleReader {
public:
    explicit TModuleReader(TStream& file);

    uint64_t Size() const { return size_; }
    uint32_t U16(uint64_t at);
    uint32_t U32(uint64_t at);
    // Raises unless [at, at + count) lies inside the file.
    void Read(uint64_t at, void* buffer, size_t count);
    TStream& File() { return file_; }

private:
    TStream& file_;
    uint64_t size_;
};

// The data directories the resource writer looks at.
enum : int {
    kExportDirectory = 0,
    kImportDirectory = 1,
    kResourceDirectory = 2,
    kCertificateDirectory = 4,  // its address is a file offset, not an RVA
    kRelocationDirectory = 5,
    kDebugDirectory = 6,
};

constexpr uint32_t kSectionDiscardable = 0x02000000;
constexpr uint32_t kSectionInitializedData = 0x00000040;

struct TPeSection {
    std::string name;  // up to 8 characters
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint32_t characteristics = 0;
    // The end of the section in memory: the loader maps whole section-aligned pages.
    uint64_t VirtualEnd(uint32_t sectionAlignment) const;
};

struct TPeDirectory {
    uint32_t address = 0;
    uint32_t size = 0;
};

// Where the fields the writer changes sit, and what the loader needs of the layout.
struct TPeImage {
    uint64_t fileSize = 0;
    uint32_t peOffset = 0;          // "PE\0\0"
    uint32_t optionalOffset = 0;    // optional header
    uint32_t directoryOffset = 0;   // first data directory
    uint32_t sectionTableOffset = 0;
    bool pe32Plus = false;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t sizeOfImage = 0;
    uint32_t sizeOfInitializedData = 0;
    uint32_t symbolTableOffset = 0;  // COFF symbols, a file offset (0: none)
    std::vector<TPeDirectory> directories;
    std::vector<TPeSection> sections;  // in table order, which is address order

    // Offsets of single header fields in the file.
    uint32_t ChecksumField() const { return optionalOffset + 64; }
    uint32_t SizeOfImageField() const { return optionalOffset + 56; }
    uint32_t InitializedDataField() const { return optionalOffset + 8; }
    uint32_t TimeStampField() const { return peOffset + 8; }
    uint32_t SymbolTableField() const { return peOffset + 12; }
    uint32_t DirectoryField(int index) const { return directoryOffset + 8 * static_cast<uint32_t>(index); }
    uint32_t SectionField(size_t index) const { return sectionTableOffset + 40 * static_cast<uint32_t>(index); }

    TPeDirectory Directory(int index) const;
    // The section whose memory holds rva, or -1.
    int SectionOf(uint32_t rva) const;
    // The file offset of [rva, rva + size), which must lie in one section's raw data.
    uint64_t FileOffset(uint32_t rva, uint32_t size, const char* what) const;
    // The end of the last section's raw data: what follows is the overlay.
    uint64_t RawEnd() const;
};

// The machine a module is built for and the kind of its optional header: what tells which
// processes can load it.
struct TPeMachine {
    uint32_t machine = 0;   // 0x14C x86, 0x8664 x64, 0xAA64 ARM64, ...
    bool pe32Plus = false;  // PE32+: a 64-bit image
};

// Reads only as far as the optional header's magic, so that a DLL of a layout the resource
// writer would refuse is still told by its kind. Raises EError when it is no Windows module.
TPeMachine ReadPeMachine(TModuleReader& file);

// Reads and checks the headers: a damaged or unusual layout (sections past the end of the
// file, overlapping sections, alignments the loader refuses) raises EError naming it.
TPeImage ReadPeImage(TModuleReader& file);

// The image checksum as the loader computes it: the file's 16-bit words added with
// end-around carry, the checksum field counted as zero, plus the file's length. Reads the
// stream from its start in pieces.
uint32_t PeChecksum(TStream& file, uint64_t checksumField);

// Little-endian fields of headers built in memory.
inline void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

// A damaged module's message.
[[noreturn]] void RaiseDamaged(const std::string& problem);
