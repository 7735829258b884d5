/*
 * Parses the headers of a Windows module into a TPeImage and computes a module's checksum. Header
 * fields come through TModuleReader, which checks each read against the file's size, and
 * ReadPeImage then checks alignments, section order and bounds before it returns. The address
 * lookups of TPeImage build on those checks: they divide by the section alignment and expect
 * sections that do not overlap. Problems are raised as EError, so a caller never sees a half-read
 * image.
 */
#include "PeFormat.h"

#include <algorithm>

#include "ToolErrors.h"
#include "rtl/Text.h"

namespace {

constexpr uint32_t kMaxSections = 96;  // the loader's own limit

// A power of two shares no bit with the number below it: 0x200 & 0x1FF is 0, but 0x300 & 0x2FF is
// 0x200. Zero would pass that test, hence the extra one.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Rounds up to a multiple, leaving exact multiples alone: 0x2234 with 0x1000 gives 0x3000. The
// alignment must not be 0.
uint64_t AlignUp64(uint64_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

void RaiseDamaged(const std::string& problem)
{
    throw EError("Damaged module: " + problem);
}

TModuleReader::TModuleReader(TStream& file) : file_(file), size_(static_cast<uint64_t>(Check(file.Size()))) {}

void TModuleReader::Read(uint64_t at, void* buffer, size_t count)
{
    // Compared by subtraction because at + count could wrap. With 100 bytes, a read of 4 at 98
    // fails, as 4 > 2.
    if (at > size_ || count > size_ - at)
        RaiseDamaged("a header points past the end of the file");
    Check(file_.SetPosition(static_cast<int64_t>(at)));
    Check(file_.ReadBuffer(buffer, static_cast<int32_t>(count)));
}

uint32_t TModuleReader::U16(uint64_t at)
{
    uint8_t bytes[2];
    Read(at, bytes, 2);
    return bytes[0] | (uint32_t(bytes[1]) << 8);
}

uint32_t TModuleReader::U32(uint64_t at)
{
    uint8_t bytes[4];
    Read(at, bytes, 4);
    return bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A virtual size of 0 falls back to the raw size, and a section with neither counts as one byte,
// so it still takes up one alignment unit.
uint64_t TPeSection::VirtualEnd(uint32_t sectionAlignment) const
{
    const uint32_t span = virtualSize ? virtualSize : rawSize;
    return AlignUp64(uint64_t(virtualAddress) + (span ? span : 1), sectionAlignment);
}

TPeDirectory TPeImage::Directory(int index) const
{
    return index < static_cast<int>(directories.size()) ? directories[static_cast<size_t>(index)] : TPeDirectory();
}

// Ends are rounded up to the alignment, so an address in the padding after a section still belongs
// to it.
int TPeImage::SectionOf(uint32_t rva) const
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (rva >= sections[i].virtualAddress && rva < sections[i].VirtualEnd(sectionAlignment))
            return static_cast<int>(i);
    return -1;
}

// An address can lie in a section's memory yet beyond its file data, which raises. For a section
// at 0x2000 with 0x400 bytes at file offset 0x600, address 0x2010 gives 0x610.
uint64_t TPeImage::FileOffset(uint32_t rva, uint32_t size, const char* what) const
{
    const int index = SectionOf(rva);
    if (index < 0)
        RaiseDamaged(Format("%s at address 0x%X lies in no section", what, rva));
    const TPeSection& s = sections[static_cast<size_t>(index)];
    const uint64_t offset = uint64_t(rva) - s.virtualAddress;
    if (offset + size > s.rawSize)
        RaiseDamaged(Format("%s at address 0x%X (%u bytes) lies outside the file data of section %s", what, rva, size,
                            s.name.c_str()));
    return s.rawOffset + offset;
}

uint64_t TPeImage::RawEnd() const
{
    uint64_t end = sizeOfHeaders;
    // Sections without file data are skipped, since their offset says nothing about where the
    // file's contents end.
    for (const TPeSection& s : sections)
        if (s.rawSize)
            end = std::max<uint64_t>(end, uint64_t(s.rawOffset) + s.rawSize);
    return end;
}

// Reads just enough to tell the machine and the format, without the section checks of ReadPeImage.
TPeMachine ReadPeMachine(TModuleReader& m)
{
    // The size test comes first: the field at 0x3C ends at byte 64.
    if (m.Size() < 64 || m.U16(0) != 0x5A4D)
        throw EError("Not a Windows module");
    const uint64_t peOffset = m.U32(0x3C);
    if (m.U32(peOffset) != 0x4550)
        throw EError("Not a Windows module: no PE header");
    TPeMachine result;
    result.machine = m.U16(peOffset + 4);
    const uint32_t magic = m.U16(peOffset + 24);
    if (magic != 0x10B && magic != 0x20B)
        throw EError("Not a Windows module: unknown optional header");
    result.pe32Plus = magic == 0x20B;
    return result;
}

TPeImage ReadPeImage(TModuleReader& m)
{
    TPeImage image;
    image.fileSize = m.Size();
    if (m.Size() < 64 || m.U16(0) != 0x5A4D)
        throw EError("Not a Windows module");
    image.peOffset = m.U32(0x3C);
    if (m.U32(image.peOffset) != 0x4550)
        throw EError("Not a Windows module: no PE header");
    const uint32_t sectionCount = m.U16(image.peOffset + 6);
    image.symbolTableOffset = m.U32(image.peOffset + 12);
    const uint32_t optionalSize = m.U16(image.peOffset + 20);
    image.optionalOffset = image.peOffset + 24;
    const uint32_t magic = m.U16(image.optionalOffset);
    uint32_t directoryCountField;
    // PE32+ widens four stack and heap sizes from 4 to 8 bytes, which moves the directory count
    // from 92 to 108. The fields read below at 8, 32, 36 and 60 stay at the same offsets in both
    // formats.
    if (magic == 0x10B) {
        directoryCountField = image.optionalOffset + 92;
    } else if (magic == 0x20B) {
        image.pe32Plus = true;
        directoryCountField = image.optionalOffset + 108;
    } else {
        throw EError("Not a Windows module: unknown optional header");
    }
    image.directoryOffset = directoryCountField + 4;
    image.sizeOfInitializedData = m.U32(image.optionalOffset + 8);
    image.sectionAlignment = m.U32(image.optionalOffset + 32);
    image.fileAlignment = m.U32(image.optionalOffset + 36);
    image.sizeOfImage = m.U32(image.SizeOfImageField());
    image.sizeOfHeaders = m.U32(image.optionalOffset + 60);
    // The file may claim more than the 16 directories the format defines; the excess is ignored.
    const uint32_t directoryCount = std::min<uint32_t>(m.U32(directoryCountField), 16);
    if (uint64_t(image.directoryOffset) + 8 * directoryCount > uint64_t(image.optionalOffset) + optionalSize)
        RaiseDamaged("the data directories do not fit in the optional header");
    for (uint32_t i = 0; i < directoryCount; ++i)
        image.directories.push_back({m.U32(image.directoryOffset + 8 * i), m.U32(image.directoryOffset + 8 * i + 4)});

    // Has to precede the section loop, where VirtualEnd divides by the section alignment.
    if (!IsPowerOfTwo(image.fileAlignment) || image.fileAlignment < 0x200 || image.fileAlignment > 0x10000 ||
        !IsPowerOfTwo(image.sectionAlignment) || image.sectionAlignment < image.fileAlignment)
        RaiseDamaged(Format("unusual alignments (file 0x%X, sections 0x%X)", image.fileAlignment, image.sectionAlignment));
    if (sectionCount == 0 || sectionCount > kMaxSections)
        RaiseDamaged(Format("%u sections", sectionCount));
    image.sectionTableOffset = image.optionalOffset + optionalSize;
    if (uint64_t(image.sectionTableOffset) + 40 * sectionCount > image.sizeOfHeaders || image.sizeOfHeaders > m.Size())
        RaiseDamaged("the section table lies outside the headers");

    // Sections must ascend both in memory and in the file; these hold the ends reached so far.
    uint64_t lastVirtualEnd = 0, lastRawEnd = image.sizeOfHeaders;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint32_t at = image.SectionField(i);
        TPeSection s;
        // A name of full 8 characters has no terminator in the file; the ninth byte supplies it.
        char name[9] = {};
        m.Read(at, name, 8);
        s.name = name;
        s.virtualSize = m.U32(at + 8);
        s.virtualAddress = m.U32(at + 12);
        s.rawSize = m.U32(at + 16);
        s.rawOffset = m.U32(at + 20);
        s.characteristics = m.U32(at + 36);
        if (s.rawSize && (uint64_t(s.rawOffset) + s.rawSize > m.Size()))
            RaiseDamaged(Format("section %s (%u bytes at 0x%X) reaches past the end of the file (%llu bytes)",
                                s.name.c_str(), s.rawSize, s.rawOffset, static_cast<unsigned long long>(m.Size())));
        if (s.virtualAddress < lastVirtualEnd || s.virtualAddress % image.sectionAlignment)
            RaiseDamaged("section " + s.name + " overlaps the one before it in memory");
        if (s.rawSize && s.rawOffset < lastRawEnd)
            RaiseDamaged("section " + s.name + " overlaps the one before it or the headers in the file");
        lastVirtualEnd = s.VirtualEnd(image.sectionAlignment);
        // A section without file data leaves the file end as it was, so the next one is compared
        // with the last that had some.
        if (s.rawSize)
            lastRawEnd = uint64_t(s.rawOffset) + s.rawSize;
        image.sections.push_back(s);
    }
    if (lastVirtualEnd > 0x80000000u)
        RaiseDamaged("the image is larger than 2 GB");
    return image;
}

// Adds the file as 16-bit words with the carries folded back in, then adds its length.
// checksumField is the file offset of the stored checksum, whose 4 bytes count as zero.
uint32_t PeChecksum(TStream& file, uint64_t checksumField)
{
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t sum = 0, position = 0;
    Check(file.SetPosition(0));
    for (;;) {
        const int32_t count = Check(file.Read(buffer.data(), static_cast<int32_t>(buffer.size())));
        if (count <= 0)
            break;
        // The buffer's size is even, so words never straddle two reads, except at the end.
        for (int32_t i = 0; i < count; i += 2) {
            const uint64_t at = position + static_cast<uint64_t>(i);
            const auto byte = [&](int32_t k) -> uint32_t {
                // Positions before the field wrap to huge values, so one unsigned comparison
                // covers both sides: for a field at 0x158, bytes 0x158 to 0x15B give 0 to 3.
                const bool inField = at + uint64_t(k - i) - checksumField < 4;
                // In a file of odd length the last word gets a zero high byte.
                return k < count && !inField ? buffer[static_cast<size_t>(k)] : 0;
            };
            sum += byte(i) | (byte(i + 1) << 8);
            // Folds the carry back in: 0xFFFF + 2 is 0x10001, which becomes 2.
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        position += static_cast<uint64_t>(count);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // By now position is the file's length, added without folding: a sum of 0x1234 over 0x600
    // bytes gives 0x1834.
    return static_cast<uint32_t>((sum & 0xFFFF) + position);
}
