#include "PeResources.h"

#include <algorithm>

#include "rtl/Errors.h"
#include "rtl/Text.h"

namespace {

constexpr uint32_t kRtRcData = 10;
constexpr int kResourceDirectory = 2;

// Bounds-checked little-endian reads: every offset in a module comes from the file itself.
class TModuleBytes {
public:
    explicit TModuleBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint32_t U16(size_t at) const { return Byte(at) | (Byte(at + 1) << 8); }
    uint32_t U32(size_t at) const { return U16(at) | (U16(at + 2) << 16); }
    uint32_t Byte(size_t at) const
    {
        if (at >= bytes_.size())
            throw EError("Damaged module: a header points past the end of the file");
        return bytes_[at];
    }
    size_t Size() const { return bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
};

struct TSection {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class TResourceReader {
public:
    explicit TResourceReader(const std::vector<uint8_t>& file) : m_(file) {}

    bool Find(const std::string& name, TResourceSpan& span);

private:
    size_t FileOffset(uint32_t rva, uint32_t length) const;
    // The entry of a directory matching id (name empty) or name; 0 when there is none.
    bool Lookup(uint32_t directory, uint32_t id, const std::string& name, uint32_t& target) const;
    std::string EntryName(uint32_t offset) const;

    TModuleBytes m_;
    std::vector<TSection> sections_;
    size_t rsrc_ = 0;       // file offset of the resource directory
    uint32_t rsrcSize_ = 0;
};

size_t TResourceReader::FileOffset(uint32_t rva, uint32_t length) const
{
    for (const TSection& s : sections_) {
        const uint32_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            const uint64_t offset = uint64_t(rva - s.virtualAddress);
            if (offset + length > s.rawSize || uint64_t(s.rawOffset) + offset + length > m_.Size())
                throw EError("Damaged module: resource data lies outside its section");
            return static_cast<size_t>(s.rawOffset + offset);
        }
    }
    throw EError("Damaged module: an address lies in no section");
}

std::string TResourceReader::EntryName(uint32_t offset) const
{
    if (offset >= rsrcSize_)
        throw EError("Damaged module: a resource name lies outside the resource directory");
    const size_t at = rsrc_ + offset;
    const uint32_t length = m_.U16(at);
    std::string name;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t c = m_.U16(at + 2 + 2 * i);
        name += c < 128 ? static_cast<char>(c) : '?';
    }
    return name;
}

bool TResourceReader::Lookup(uint32_t directory, uint32_t id, const std::string& name, uint32_t& target) const
{
    if (directory > rsrcSize_ || rsrcSize_ - directory < 16)
        throw EError("Damaged module: a resource directory lies outside its section");
    const size_t at = rsrc_ + directory;
    const uint32_t named = m_.U16(at + 12);
    const uint32_t ids = m_.U16(at + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
        const size_t entry = at + 16 + 8 * size_t(i);
        const uint32_t nameField = m_.U32(entry);
        const bool isNamed = (nameField & 0x80000000u) != 0;
        const bool match = name.empty() ? (!isNamed && (id == UINT32_MAX || nameField == id))
                                        : (isNamed && SameText(EntryName(nameField & 0x7FFFFFFFu), name));
        if (match) {
            target = m_.U32(entry + 4);
            return true;
        }
    }
    return false;
}

bool TResourceReader::Find(const std::string& name, TResourceSpan& span)
{
    if (m_.Size() < 64 || m_.U16(0) != 0x5A4D)
        throw EError("Not a Windows module");
    const size_t pe = m_.U32(0x3C);
    if (m_.U32(pe) != 0x4550)
        throw EError("Not a Windows module: no PE header");
    const uint32_t sectionCount = m_.U16(pe + 6);
    const uint32_t optionalSize = m_.U16(pe + 20);
    const size_t optional = pe + 24;
    const uint32_t magic = m_.U16(optional);
    size_t directories;
    uint32_t directoryCount;
    if (magic == 0x10B) {
        directoryCount = m_.U32(optional + 92);
        directories = optional + 96;
    } else if (magic == 0x20B) {
        directoryCount = m_.U32(optional + 108);
        directories = optional + 112;
    } else {
        throw EError("Not a Windows module: unknown optional header");
    }
    const size_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const size_t s = table + 40 * size_t(i);
        sections_.push_back({m_.U32(s + 12), m_.U32(s + 8), m_.U32(s + 16), m_.U32(s + 20)});
    }
    if (directoryCount <= kResourceDirectory)
        return false;
    const uint32_t rva = m_.U32(directories + 8 * kResourceDirectory);
    rsrcSize_ = m_.U32(directories + 8 * kResourceDirectory + 4);
    if (rva == 0 || rsrcSize_ == 0)
        return false;
    rsrc_ = FileOffset(rva, rsrcSize_);

    uint32_t types = 0, names = 0, languages = 0;
    if (!Lookup(0, kRtRcData, std::string(), types) || !(types & 0x80000000u))
        return false;
    if (!Lookup(types & 0x7FFFFFFFu, 0, name, names) || !(names & 0x80000000u))
        return false;
    // Any language; the loader prefers the neutral one, which is all this tool writes.
    if (!Lookup(names & 0x7FFFFFFFu, 0, std::string(), languages)) {
        if (!Lookup(names & 0x7FFFFFFFu, UINT32_MAX, std::string(), languages))
            return false;
    }
    if (languages & 0x80000000u || languages > rsrcSize_ || rsrcSize_ - languages < 16)
        throw EError("Damaged module: a resource data entry lies outside the resource directory");
    const uint32_t dataRva = m_.U32(rsrc_ + languages);
    const uint32_t dataSize = m_.U32(rsrc_ + languages + 4);
    span.offset = FileOffset(dataRva, dataSize);
    span.size = dataSize;
    return true;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The resource section: the type directory with RCDATA, one named directory per resource
// (sorted, as the loader searches them), one neutral-language entry each, then the names
// and the data.
std::vector<uint8_t> ResourceSection(std::vector<TRcData> resources, uint32_t sectionRva)
{
    for (TRcData& r : resources)
        r.name = UpperCase(r.name);
    std::sort(resources.begin(), resources.end(),
              [](const TRcData& a, const TRcData& b) { return a.name < b.name; });
    const size_t n = resources.size();
    const size_t typeDir = 0, nameDir = 16 + 8;
    const size_t languageDirs = nameDir + 16 + 8 * n;
    const size_t dataEntries = languageDirs + (16 + 8) * n;
    size_t names = dataEntries + 16 * n;
    std::vector<size_t> nameAt(n), dataAt(n);
    size_t at = names;
    for (size_t i = 0; i < n; ++i) {
        nameAt[i] = at;
        at += 2 + 2 * resources[i].name.size();
    }
    for (size_t i = 0; i < n; ++i) {
        at = AlignUp(at, 8);
        dataAt[i] = at;
        at += resources[i].data.size();
    }
    std::vector<uint8_t> out(at, 0);
    Put16(out, typeDir + 14, 1);
    Put32(out, typeDir + 16, kRtRcData);
    Put32(out, typeDir + 20, 0x80000000u | uint32_t(nameDir));
    Put16(out, nameDir + 12, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const size_t entry = nameDir + 16 + 8 * i;
        const size_t languageDir = languageDirs + 24 * i;
        const size_t data = dataEntries + 16 * i;
        Put32(out, entry, 0x80000000u | uint32_t(nameAt[i]));
        Put32(out, entry + 4, 0x80000000u | uint32_t(languageDir));
        Put16(out, languageDir + 14, 1);
        Put32(out, languageDir + 16, 0);  // LANG_NEUTRAL, SUBLANG_NEUTRAL
        Put32(out, languageDir + 20, uint32_t(data));
        Put32(out, data, sectionRva + uint32_t(dataAt[i]));
        Put32(out, data + 4, static_cast<uint32_t>(resources[i].data.size()));
        const std::string& name = resources[i].name;
        Put16(out, nameAt[i], static_cast<uint32_t>(name.size()));
        for (size_t c = 0; c < name.size(); ++c)
            Put16(out, nameAt[i] + 2 + 2 * c, static_cast<uint8_t>(name[c]));
        std::copy(resources[i].data.begin(), resources[i].data.end(), out.begin() + static_cast<long>(dataAt[i]));
    }
    return out;
}

}  // namespace

bool LooksLikeModule(const std::vector<uint8_t>& file)
{
    return file.size() >= 64 && file[0] == 'M' && file[1] == 'Z';
}

bool FindRcData(const std::vector<uint8_t>& module, const std::string& name, TResourceSpan& span)
{
    return TResourceReader(module).Find(name, span);
}

std::vector<uint8_t> BuildResourceModule(const std::vector<TRcData>& resources)
{
    constexpr uint32_t kFileAlignment = 0x200, kSectionAlignment = 0x1000, kRsrcRva = 0x1000;
    constexpr size_t kPe = 0x40, kOptional = kPe + 24, kOptionalSize = 224, kSections = kOptional + kOptionalSize;
    const std::vector<uint8_t> rsrc = ResourceSection(resources, kRsrcRva);
    const size_t rawSize = AlignUp(rsrc.size(), kFileAlignment);
    if (rawSize > 0x7FFFFFFF - 2 * kSectionAlignment)
        throw EError("The resources are too large for a module");
    std::vector<uint8_t> out(kFileAlignment + rawSize, 0);

    out[0] = 'M';
    out[1] = 'Z';
    Put32(out, 0x3C, kPe);
    Put32(out, kPe, 0x4550);                      // "PE\0\0"
    Put16(out, kPe + 4, 0x14C);                   // i386: a data file for either architecture
    Put16(out, kPe + 6, 1);                       // one section
    Put16(out, kPe + 20, kOptionalSize);
    Put16(out, kPe + 22, 0x2000 | 0x0100 | 0x0002);  // DLL, 32-bit, executable image

    Put16(out, kOptional, 0x10B);                 // PE32
    Put32(out, kOptional + 8, static_cast<uint32_t>(rawSize));  // initialised data
    Put32(out, kOptional + 28, 0x10000000);       // image base
    Put32(out, kOptional + 32, kSectionAlignment);
    Put32(out, kOptional + 36, kFileAlignment);
    Put16(out, kOptional + 40, 4);                // operating system 4.0
    Put16(out, kOptional + 48, 4);                // subsystem 4.0
    Put32(out, kOptional + 56, kRsrcRva + static_cast<uint32_t>(AlignUp(rsrc.size() ? rsrc.size() : 1, kSectionAlignment)));
    Put32(out, kOptional + 60, kFileAlignment);   // size of headers
    Put16(out, kOptional + 68, 2);                // GUI subsystem
    Put32(out, kOptional + 72, 0x100000);
    Put32(out, kOptional + 76, 0x1000);
    Put32(out, kOptional + 80, 0x100000);
    Put32(out, kOptional + 84, 0x1000);
    Put32(out, kOptional + 92, 16);               // data directories
    Put32(out, kOptional + 96 + 8 * kResourceDirectory, kRsrcRva);
    Put32(out, kOptional + 96 + 8 * kResourceDirectory + 4, static_cast<uint32_t>(rsrc.size()));

    static const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, out.begin() + kSections);
    Put32(out, kSections + 8, static_cast<uint32_t>(rsrc.size()));
    Put32(out, kSections + 12, kRsrcRva);
    Put32(out, kSections + 16, static_cast<uint32_t>(rawSize));
    Put32(out, kSections + 20, kFileAlignment);
    Put32(out, kSections + 36, 0x40000040);       // initialised data, readable
    std::copy(rsrc.begin(), rsrc.end(), out.begin() + kFileAlignment);
    return out;
}
