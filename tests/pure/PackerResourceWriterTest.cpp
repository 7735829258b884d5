// The module writer on small images built here: code, resources, relocations and an
// overlay. The resources come back exactly, what follows them moves along intact, and a
// damaged or signed module is refused before anything is written.
#include <gtest/gtest.h>

#include "Embed.h"
#include "PeFormat.h"
#include "PeResources.h"
#include "ResourceWriter.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "ToolErrors.h"
#include "support/TestSupport.h"

namespace {

// Section flags as a linker sets them: code is readable and executable, data readable and
// writable, resources only readable, and relocations readable and discardable after loading.
constexpr uint32_t kCode = 0x60000020, kData = 0xC0000040, kRelocations = 0x42000040, kResources = 0x40000040;
constexpr uint32_t kHeaders = 0x400, kPage = 0x1000, kFileAlignment = 0x200;

// For .rsrc and .reloc the data given here is ignored, because Build makes their contents itself.
struct TSectionSpec {
    std::string name;
    uint32_t characteristics;
    std::vector<uint8_t> data;
};

// Rounds up to a multiple of alignment: with 0x200, 0x401 becomes 0x600, while 0x400 stays and 0
// stays 0.
uint32_t AlignUp(size_t value, uint32_t alignment)
{
    return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

// A 32-bit image as a linker lays it out: headers, sections a page apart in memory and
// one after another in the file, then the overlay. A section named .rsrc gets the
// resources (for its address), .reloc one block fixing the first page.
struct TImageSpec {
    std::vector<TSectionSpec> sections;
    std::vector<TRcData> resources;
    std::vector<uint8_t> overlay;
    bool signedOverlay = false;  // the overlay is the certificate table

    // Appends the sections in order, keeping two positions: out.size() is the next offset in the
    // file and rva the next address in memory. The headers are filled in along the way, so each
    // value must be read before the data it describes is appended.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out(kHeaders, 0);
        out[0] = 'M';
        out[1] = 'Z';
        Put32(out, 0x3C, 0x80);
        Put32(out, 0x80, 0x4550);
        Put16(out, 0x84, 0x14C);
        Put16(out, 0x86, static_cast<uint32_t>(sections.size()));
        // 224 bytes are 96 of fixed fields and 16 directories of 8 bytes each. The section table
        // therefore starts at 0x98 + 224 = 0x178, and up to 16 headers of 40 bytes fit before
        // kHeaders.
        Put16(out, 0x94, 224);
        Put16(out, 0x96, 0x0102);
        const size_t optional = 0x98, table = optional + 224;
        Put16(out, optional, 0x10B);
        Put32(out, optional + 28, 0x400000);
        Put32(out, optional + 32, kPage);
        Put32(out, optional + 36, kFileAlignment);
        Put32(out, optional + 60, kHeaders);
        Put16(out, optional + 68, 2);
        Put32(out, optional + 92, 16);
        uint32_t rva = kPage;
        for (size_t i = 0; i < sections.size(); ++i) {
            std::vector<uint8_t> data = sections[i].data;
            if (sections[i].name == ".rsrc") {
                // The data entries of a resource section hold image addresses, not offsets within
                // the section, so it has to be built for the address it will get.
                data = BuildResourceSection(resources, rva);
                Put32(out, optional + 96 + 8 * 2, rva);
                Put32(out, optional + 96 + 8 * 2 + 4, static_cast<uint32_t>(data.size()));
            } else if (sections[i].name == ".reloc") {
                // One block for page 0x1000, 12 bytes long with its header. The entries 0x3010 and
                // 0x3020 are of type 3, a full 32-bit address, at offsets 0x10 and 0x20 of that
                // page, which is inside .text.
                data = {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x10, 0x30, 0x20, 0x30};
                Put32(out, optional + 96 + 8 * 5, rva);
                Put32(out, optional + 96 + 8 * 5 + 4, static_cast<uint32_t>(data.size()));
            }
            const size_t header = table + 40 * i;
            // The name field is 8 bytes wide; a longer name would run into the sizes behind it.
            std::copy(sections[i].name.begin(), sections[i].name.end(), out.begin() + static_cast<long>(header));
            // The size in memory is the exact one, while the size in the file below is padded to
            // the file alignment.
            Put32(out, header + 8, static_cast<uint32_t>(data.size()));
            Put32(out, header + 12, rva);
            Put32(out, header + 16, AlignUp(data.size(), kFileAlignment));
            // Taken before the data is appended, so this is where the section will start. Headers
            // and sections are all padded, which keeps it a multiple of 0x200.
            Put32(out, header + 20, static_cast<uint32_t>(out.size()));
            Put32(out, header + 36, sections[i].characteristics);
            data.resize(AlignUp(data.size(), kFileAlignment), 0);
            out.insert(out.end(), data.begin(), data.end());
            // An empty section counts as one byte and still takes a page, so that no two sections
            // share an address. In Program(), .text is at 0x1000, .rsrc takes two pages from
            // 0x2000, and .reloc is at 0x4000.
            rva += AlignUp(data.size() ? data.size() : 1, kPage);
        }
        Put32(out, optional + 56, rva);
        if (signedOverlay) {
            // Unlike the other directories, the certificate table is given by its offset in the
            // file, which is the end of the sections here.
            Put32(out, optional + 96 + 8 * 4, static_cast<uint32_t>(out.size()));
            Put32(out, optional + 96 + 8 * 4 + 4, static_cast<uint32_t>(overlay.size()));
        }
        out.insert(out.end(), overlay.begin(), overlay.end());
        return out;
    }
};

// The resources stand between code that must stay and relocations that may move. The constants for
// the damaged modules further down rely on this order and on the size of .text.
TImageSpec Program()
{
    TImageSpec spec;
    spec.sections = {{".text", kCode, PatternBytes(0x300, 1)}, {".rsrc", kResources, {}}, {".reloc", kRelocations, {}}};
    spec.resources = {{"ICONS", PatternBytes(5000, 2)}, {"ABOUT", PatternBytes(33, 3)}};
    spec.overlay = PatternBytes(77, 4);
    return spec;
}

std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& module, const std::vector<TRcData>& resources,
                             const TRewriteOptions& options = TRewriteOptions())
{
    TReadOnlyMemoryStream input(module.data(), static_cast<int64_t>(module.size()));
    TModuleRewriter rewriter(input, options);
    TMemoryStream output;
    rewriter.Write(output, NewResources(resources));
    return output.Bytes();
}

TPeImage Headers(const std::vector<uint8_t>& module)
{
    TReadOnlyMemoryStream stream(module.data(), static_cast<int64_t>(module.size()));
    TModuleReader reader(stream);
    return ReadPeImage(reader);
}

// The expectation alone would not stop the copy, so a range past the end also returns nothing
// instead of running over the vector.
std::vector<uint8_t> Bytes(const std::vector<uint8_t>& file, uint64_t offset, uint64_t size)
{
    EXPECT_LE(offset + size, file.size());
    if (offset + size > file.size())
        return {};
    return std::vector<uint8_t>(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset + size));
}

std::vector<uint8_t> RcData(const std::vector<uint8_t>& module, const std::string& name)
{
    TResourceSpan span;
    EXPECT_TRUE(FindRcData(module, name, span)) << name;
    return Bytes(module, span.offset, span.size);
}

uint32_t U32(const std::vector<uint8_t>& file, size_t at)
{
    // The top byte is widened first: as a plain int, a value of 0x80 or more would be shifted into
    // the sign bit.
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t(file[at + 3]) << 24);
}

TEST(PackerResourceWriter, GrowingResourcesMoveTheRelocationsAndKeepEverythingElse)
{
    const TImageSpec spec = Program();
    const std::vector<uint8_t> module = spec.Build();
    const std::vector<uint8_t> package = PatternBytes(100001, 5);
    // Three fates in one run: YB_STORAGE is new, ABOUT is replaced by a shorter one, and ICONS is
    // not mentioned and has to survive. The odd package size makes the padding count.
    const std::vector<uint8_t> out = Rewrite(module, {{"YB_STORAGE", package}, {"ABOUT", PatternBytes(3, 6)}});

    const TPeImage before = Headers(module), after = Headers(out);
    // An assertion, because the sections are indexed right after it.
    ASSERT_EQ(after.sections.size(), 3u);
    EXPECT_EQ(RcData(out, "YB_STORAGE"), package);
    EXPECT_EQ(RcData(out, "ABOUT"), PatternBytes(3, 6));
    EXPECT_EQ(RcData(out, "ICONS"), spec.resources[0].data);

    const TPeSection& text = after.sections[0];
    const TPeSection& rsrc = after.sections[1];
    const TPeSection& reloc = after.sections[2];
    EXPECT_EQ(Bytes(out, text.rawOffset, text.rawSize), Bytes(module, text.rawOffset, text.rawSize));
    EXPECT_GT(rsrc.virtualSize, package.size());
    EXPECT_EQ(rsrc.rawSize % kFileAlignment, 0u);
    // On a page of the file wherever it stood, so that a loader can map it as it is.
    EXPECT_EQ(rsrc.rawOffset % kPage, 0u);
    EXPECT_EQ(after.Directory(2).size, rsrc.virtualSize);
    // The relocations follow the resources, in memory and in the file, and are found there.
    EXPECT_EQ(reloc.virtualAddress, AlignUp(rsrc.virtualAddress + rsrc.virtualSize, kPage));
    EXPECT_EQ(reloc.rawOffset, rsrc.rawOffset + rsrc.rawSize);
    EXPECT_EQ(after.Directory(5).address, reloc.virtualAddress);
    // The block may move but not change: it describes .text, which stayed where it was.
    EXPECT_EQ(Bytes(out, reloc.rawOffset, 12), Bytes(module, before.sections[2].rawOffset, 12));
    EXPECT_EQ(after.sizeOfImage, reloc.virtualAddress + kPage);
    // The relocations take as much of the file as before, so the growth of the resources is the
    // whole difference.
    EXPECT_EQ(after.sizeOfInitializedData - before.sizeOfInitializedData, rsrc.rawSize - before.sections[1].rawSize);
    EXPECT_EQ(Bytes(out, out.size() - spec.overlay.size(), spec.overlay.size()), spec.overlay);
    EXPECT_EQ(out.size(), reloc.rawOffset + reloc.rawSize + spec.overlay.size());

    TReadOnlyMemoryStream stream(out.data(), static_cast<int64_t>(out.size()));
    // The checksum cannot include itself, so PeChecksum is told where the field lies. Build leaves
    // the field at 0, and the check below shows that it was really filled in.
    EXPECT_EQ(U32(out, after.ChecksumField()), PeChecksum(stream, after.ChecksumField()));
    EXPECT_NE(U32(out, after.ChecksumField()), 0u);
}

TEST(PackerResourceWriter, ReplacingAResourceGivesTheBytesOfPackingTheBareModule)
{
    const std::vector<uint8_t> bare = Program().Build();
    const std::vector<TRcData> small = {{"YB_STORAGE", PatternBytes(10, 7)}};
    const std::vector<TRcData> large = {{"YB_STORAGE", PatternBytes(300000, 8)}, {"DIALOGS", PatternBytes(9, 9)}};
    const std::vector<uint8_t> direct = Rewrite(bare, small);
    // Packing the same again changes no byte. The next two lines go through a larger and a smaller
    // package, so a section that grew must shrink back without a trace of its former size.
    EXPECT_EQ(Rewrite(direct, small), direct);
    EXPECT_EQ(Rewrite(Rewrite(bare, large), small), Rewrite(Rewrite(bare, {{"DIALOGS", PatternBytes(9, 9)}}), small));
    EXPECT_EQ(Rewrite(Rewrite(bare, small), large), Rewrite(bare, large));
    // The language-neutral entry is replaced, not added beside.
    EXPECT_EQ(RcData(Rewrite(direct, small), "yb_storage"), small[0].data);
    // Resource names ignore case, so these two are one name given twice.
    EXPECT_THROW(Rewrite(bare, {{"YB_STORAGE", {1}}, {"yb_storage", {2}}}), EError);
}

TEST(PackerResourceWriter, TheHeaderTimeIsKeptUnlessOneIsGiven)
{
    std::vector<uint8_t> module = Program().Build();
    const TPeImage image = Headers(module);
    // A time unlike the one set below, so that keeping and replacing cannot be confused. The
    // field's place is read once from the original and holds for the results, whose headers do not
    // move.
    Put32(module, image.TimeStampField(), 0x5A000000);
    const std::vector<TRcData> resources = {{"YB_STORAGE", PatternBytes(10, 15)}};
    EXPECT_EQ(U32(Rewrite(module, resources), image.TimeStampField()), 0x5A000000u);
    TRewriteOptions options;
    options.setTimeStamp = true;
    options.timeStamp = 1700000000;
    const std::vector<uint8_t> stamped = Rewrite(module, resources, options);
    EXPECT_EQ(U32(stamped, image.TimeStampField()), 1700000000u);
    TReadOnlyMemoryStream stream(stamped.data(), static_cast<int64_t>(stamped.size()));
    // The time is part of what is summed, so the checksum must be made after the time is set.
    EXPECT_EQ(U32(stamped, image.ChecksumField()), PeChecksum(stream, image.ChecksumField()));
}

TEST(PackerResourceWriter, ASignedModuleIsRefusedUnlessTheSignatureIsStripped)
{
    TImageSpec spec = Program();
    // Without the overlay this is the signed module minus its certificate table, the module that
    // stripping has to arrive at.
    spec.overlay.clear();
    const std::vector<uint8_t> unsignedModule = spec.Build();
    spec.overlay = PatternBytes(1000, 10);
    spec.signedOverlay = true;
    const std::vector<uint8_t> signedModule = spec.Build();
    const std::vector<TRcData> resources = {{"YB_STORAGE", PatternBytes(4000, 11)}};
    try {
        Rewrite(signedModule, resources);
        ADD_FAILURE() << "a signed module was rewritten";
    } catch (const EError& error) {
        EXPECT_NE(std::string(error.what()).find("pack the unsigned program first and sign the result"),
                  std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("--strip-signature"), std::string::npos) << error.what();
    }
    TRewriteOptions strip;
    strip.stripSignature = true;
    const std::vector<uint8_t> stripped = Rewrite(signedModule, resources, strip);
    // An entry left in place would point at a table that is gone.
    EXPECT_EQ(Headers(stripped).Directory(4).size, 0u);
    EXPECT_EQ(stripped, Rewrite(unsignedModule, resources));
}

TEST(PackerResourceWriter, SectionsThatCannotMoveStopOnlyAGrowingResourceSection)
{
    TImageSpec spec = Program();
    // This section lands after .reloc. Unlike the relocations it cannot be moved, since code may
    // refer to its address.
    spec.sections.push_back({".data", kData, PatternBytes(100, 12)});
    const std::vector<uint8_t> module = spec.Build();
    // Within the resources' last page nothing moves.
    EXPECT_EQ(RcData(Rewrite(module, {{"YB_STORAGE", PatternBytes(100, 13)}}), "YB_STORAGE"), PatternBytes(100, 13));
    try {
        // The two resources of Program() and their tables fill a little over 5000 of two pages,
        // 8192 bytes. The 100 bytes above still fit in there, while 20000 would push the following
        // sections on.
        Rewrite(module, {{"YB_STORAGE", PatternBytes(20000, 13)}});
        ADD_FAILURE() << "a section that cannot move was moved";
    } catch (const EError& error) {
        EXPECT_NE(std::string(error.what()).find("section .data follows the resources and cannot move"),
                  std::string::npos)
            << error.what();
    }
}

// Damage written into the image of Program() at its known places.
struct THostileCase {
    const char* name;
    const char* message;  // part of the error
    void (*damage)(std::vector<uint8_t>& module);
};

// The table starts at 0x178 with one header of 40 bytes per section: .text first, then .rsrc, then
// .reloc.
constexpr size_t kSectionTable = 0x98 + 224;
constexpr size_t kRsrcHeader = kSectionTable + 40, kRelocHeader = kSectionTable + 80;
constexpr size_t kRsrcRaw = kHeaders + 0x400;  // after .text's two file blocks

// The offsets follow the resource tree. The root's first entry is at 16, and its second half with
// the top bit set means a subdirectory; offset 0 is then the root itself, hence the loop. The root
// takes 24 bytes, so the name table's first entry is at 24 + 16, where the top bit marks an offset
// to a name. The first data entry is at 24 + 32 + 48 = 104, with its size 4 bytes in.
const THostileCase kHostileCases[] = {
    {"truncated in the resources", "reaches past the end of the file",
     [](std::vector<uint8_t>& m) { m.resize(kRsrcRaw + 100); }},
    {"truncated in the headers", "past the end of the file", [](std::vector<uint8_t>& m) { m.resize(0x120); }},
    {"resource directory loops", "reached twice",
     [](std::vector<uint8_t>& m) { Put32(m, kRsrcRaw + 16 + 4, 0x80000000u); }},
    {"sections overlap in memory", "overlaps the one before it in memory",
     [](std::vector<uint8_t>& m) { Put32(m, kRelocHeader + 12, U32(m, kRsrcHeader + 12)); }},
    {"sections overlap in the file", "overlaps the one before it or the headers in the file",
     [](std::vector<uint8_t>& m) { Put32(m, kRelocHeader + 20, U32(m, kRsrcHeader + 20)); }},
    {"section size past the end", "reaches past the end of the file",
     [](std::vector<uint8_t>& m) { Put32(m, kRelocHeader + 16, 0x7FFFF000); }},
    {"resource data past the section", "lies outside the file data of section .rsrc",
     [](std::vector<uint8_t>& m) {
         // The first data entry follows the three tables: 16+8, 16+2*8, and two of 16+8.
         Put32(m, kRsrcRaw + 24 + 32 + 48 + 4, 0x100000);
     }},
    {"resource name past the section", "lies outside the resource section",
     [](std::vector<uint8_t>& m) { Put32(m, kRsrcRaw + 24 + 16, 0x80000000u | 0x7FFFFF00u); }},
    {"not a module", "Not a Windows module", [](std::vector<uint8_t>& m) { m[0] = 'X'; }},
};

TEST(PackerResourceWriter, HostileModulesGetAClearErrorAndNothingIsWritten)
{
    TTempFolder dir;
    const std::string output = dir.File("out.exe");
    PutFileText(output, "earlier output");
    for (const THostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.name);
        // Built anew each time, so that one case's damage does not carry over to the next.
        std::vector<uint8_t> module = Program().Build();
        c.damage(module);
        const std::string input = dir.File("hostile.exe");
        PutFileText(input, std::string(module.begin(), module.end()));
        try {
            // Through files rather than Rewrite, because the point is what happens to the output:
            // a refusal must leave the earlier one and no partial file, and name the input.
            EmbedResources(input, output, {{"YB_STORAGE", PatternBytes(5000, 14)}});
            ADD_FAILURE() << "no error";
        } catch (const EError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(input), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFileText(output), "earlier output");
        EXPECT_FALSE(FileExists(output + ".part"));
    }
}

TEST(PackerResourceWriter, EveryTruncationBeforeTheOverlayIsRefused)
{
    const std::vector<uint8_t> module = Program().Build();
    // The offset where the overlay begins: a cut before it loses part of the headers or of a
    // section.
    const size_t overlay = module.size() - Program().overlay.size();
    // Every length is tried up to 0x200, past the section table's end at 0x1F0. The step of 61
    // after that falls at changing places in the file blocks, and as the overlay is 77 bytes long,
    // at least one cut lands in it.
    for (size_t length = 0; length < module.size(); length += length < 0x200 ? 1 : 61) {
        std::vector<uint8_t> cut(module.begin(), module.begin() + static_cast<long>(length));
        if (length < overlay) {
            EXPECT_THROW(Rewrite(cut, {{"YB_STORAGE", {1, 2, 3}}}), EError) << length;
        } else {
            // An overlay has no length recorded in this module, so a shortened one is just a
            // shorter tail and the module is still whole.
            EXPECT_EQ(RcData(Rewrite(cut, {{"YB_STORAGE", {1, 2, 3}}}), "YB_STORAGE"), std::vector<uint8_t>({1, 2, 3}));
        }
    }
}

}  // namespace
