#include "PeResources.h"

#include <algorithm>

#include "PeFormat.h"
#include "ResourceTree.h"
#include "ToolErrors.h"
#include "rtl/Text.h"

namespace {

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

std::vector<uint8_t> BuildResourceSection(const std::vector<TRcData>& resources, uint32_t sectionRva)
{
    TResourceNode root;
    for (size_t i = 0; i < resources.size(); ++i)
        SetResource(root, kRtRcData, TResourceKey::Name(UpperCase(resources[i].name)), static_cast<int>(i));
    std::vector<TResourceData*> leaves = ResourceLeaves(root);
    size_t at = ResourceDirectorySize(root);
    std::vector<size_t> dataAt(leaves.size());
    std::vector<uint32_t> dataRva(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i) {
        const TRcData& resource = resources[static_cast<size_t>(leaves[i]->newIndex)];
        at = AlignUp(at, 8);
        dataAt[i] = at;
        dataRva[i] = sectionRva + static_cast<uint32_t>(at);
        leaves[i]->size = static_cast<uint32_t>(resource.data.size());
        at += resource.data.size();
    }
    std::vector<uint8_t> out(at, 0);
    const std::vector<uint8_t> directory = ResourceDirectoryBytes(root, dataRva);
    std::copy(directory.begin(), directory.end(), out.begin());
    for (size_t i = 0; i < leaves.size(); ++i) {
        const std::vector<uint8_t>& data = resources[static_cast<size_t>(leaves[i]->newIndex)].data;
        std::copy(data.begin(), data.end(), out.begin() + static_cast<long>(dataAt[i]));
    }
    return out;
}

bool LooksLikeModule(TStream& file)
{
    if (Check(file.Size()) < 64)
        return false;
    uint8_t start[2] = {};
    Check(file.SetPosition(0));
    Check(file.ReadBuffer(start, 2));
    return start[0] == 'M' && start[1] == 'Z';
}

bool LooksLikeModule(const std::vector<uint8_t>& file)
{
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    return LooksLikeModule(stream);
}

bool FindRcData(TStream& module, const std::string& name, TResourceSpan& span)
{
    TModuleReader reader(module);
    const TPeImage image = ReadPeImage(reader);
    TResourceData data;
    if (!FindRcDataLeaf(reader, image, name, data))
        return false;
    span.offset = static_cast<size_t>(data.sourceOffset);
    span.size = data.size;
    return true;
}

bool FindRcData(const std::vector<uint8_t>& module, const std::string& name, TResourceSpan& span)
{
    TReadOnlyMemoryStream stream(module.data(), static_cast<int64_t>(module.size()));
    return FindRcData(stream, name, span);
}

std::vector<uint8_t> BuildResourceModule(const std::vector<TRcData>& resources)
{
    constexpr uint32_t kFileAlignment = 0x200, kSectionAlignment = 0x1000, kRsrcRva = 0x1000;
    constexpr size_t kPe = 0x40, kOptional = kPe + 24, kOptionalSize = 224, kSections = kOptional + kOptionalSize;
    const std::vector<uint8_t> rsrc = BuildResourceSection(resources, kRsrcRva);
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
