// The vendor's identity in a packed program: the manifest for each execution level, the
// version information read back field by field, the icon file checked, and a program packed
// with all three read back through the module reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "Manifest.h"
#include "PeFormat.h"
#include "PeResources.h"
#include "ResourceTree.h"
#include "ResourceWriter.h"
#include "VendorIdentity.h"
#include "ToolErrors.h"
#include "rtl/FileStream.h"
#include "support/TestSupport.h"

namespace {

// Reads one attribute out of the manifest text without an XML parser. The blank after the element
// name keeps a longer element name that begins the same way from matching, and the value ends at
// the next single quote.
std::string Attribute(const std::string& text, const std::string& element, const std::string& name)
{
    const size_t at = text.find("<" + element + " ");
    // A missing element leaves npos in start too, so both kinds of miss end in "(none)", which
    // then shows up as the actual value in the failed comparison.
    const size_t start = at == std::string::npos ? at : text.find(name + "='", at);
    if (start == std::string::npos)
        return "(none)";
    // The 2 steps over the equals sign and the opening quote: for level='asInvoker' the value
    // begins 5 + 2 characters after start.
    const size_t value = start + name.size() + 2;
    return text.substr(value, text.find('\'', value) - value);
}

TEST(PackerVendor, TheManifestAsksForTheLevelAndKeepsTheRest)
{
    // The words given are the packer's own names for the levels, and "HIGHEST" shows that letter
    // case does not matter. The second column is the word Windows expects in the manifest.
    const struct {
        std::string given;
        const char* level;
    } cases[] = {{"admin", "requireAdministrator"}, {"HIGHEST", "highestAvailable"}, {"user", "asInvoker"}};
    for (const auto& c : cases) {
        TExecutionLevel level;
        ASSERT_TRUE(ParseExecutionLevel(c.given, level)) << c.given;
        const std::string text = ManifestText(level);
        EXPECT_EQ(Attribute(text, "requestedExecutionLevel", "level"), c.level);
        EXPECT_EQ(Attribute(text, "assemblyIdentity", "name"), "Microsoft.Windows.Common-Controls");
        // Windows 7, 8, 8.1 and 10/11.
        size_t systems = 0;
        // The ++at moves one character past the match; without it find would return the same
        // element for ever.
        for (size_t at = 0; (at = text.find("<supportedOS Id=", at)) != std::string::npos; ++at)
            ++systems;
        EXPECT_EQ(systems, 4u);
        EXPECT_NE(text.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
        EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos);
        EXPECT_EQ(text.find("longPathAware"), std::string::npos);
    }
    TExecutionLevel level;
    // The words Windows uses are not accepted as input, and neither is an empty one.
    EXPECT_FALSE(ParseExecutionLevel("requireAdministrator", level));
    EXPECT_FALSE(ParseExecutionLevel("", level));
}

// Builds the information one value at a time through SetVersionValue, so the values pass the same
// checks as those of a user. A refused value throws EError out of this helper.
TVersionInfo Version(const std::vector<std::pair<std::string, std::string>>& values)
{
    TVersionInfo info;
    for (const auto& [key, value] : values)
        SetVersionValue(info, key, value);
    return info;
}

// The six keys a version must have. "productname" is in lower case and the order differs from the
// one written, so the tests that use this list also cover the matching of keys and their sorting.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"FileVersion", "2.5.0.17"},       {"productname", "Grid Studio"}, {"CompanyName", "Vendor Ltd"},
    {"FileDescription", "Grid Studio Setup"}, {"ProductVersion", "2.5 beta"}, {"LegalCopyright", "(c) 2026 Vendor"}};

TEST(PackerVendor, TheVersionResourceReadsBackWithTheVendorsValues)
{
    auto withExtra = kRequired;
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows. The last character lies above U+FFFF and so needs a surrogate pair in the
    // resource's UTF-16.
    withExtra.push_back({"Comments", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"});  // UTF-8, beyond 16 bits too
    // A lone A9 byte is not valid UTF-8, so it is taken as Windows-1252 and comes back as the
    // UTF-8 pair C2 A9.
    withExtra.push_back({"OriginalFilename", "\xA9 grid.exe"});  // Windows-1252
    const std::vector<uint8_t> bytes = VersionResourceBytes(Version(withExtra));
    // The resource begins with its own length as a 16-bit little-endian number, which must cover
    // the whole of the bytes.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(bytes.size()));
    const TVersionInfo back = ReadVersionResource(bytes);
    // The four numbers are stored in binary beside the strings, and SetVersionValue derives them
    // from the FileVersion text.
    EXPECT_EQ(std::vector<uint16_t>(back.version, back.version + 4), (std::vector<uint16_t>{2, 5, 0, 17}));
    // The keys come back in the fixed order and in their proper spelling: "productname" was given
    // second and returns first, as "ProductName".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ProductName", "Grid Studio"},      {"CompanyName", "Vendor Ltd"},
        {"FileDescription", "Grid Studio Setup"}, {"FileVersion", "2.5.0.17"},
        {"ProductVersion", "2.5 beta"},      {"LegalCopyright", "(c) 2026 Vendor"},
        {"Comments", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"}, {"OriginalFilename", "\xC2\xA9 grid.exe"}};
    EXPECT_EQ(back.strings, expected);
    // The order of the keys, whatever the order given: the same values give the same bytes.
    auto reversed = withExtra;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(VersionResourceBytes(Version(reversed)), bytes);
}

TEST(PackerVendor, BadVersionValuesAreRefusedWithTheRule)
{
    // 65536 is one more than a 16-bit field can hold. The other FileVersion cases have too few
    // parts, too many, or a sign.
    const struct {
        std::string key, value, problem;
    } cases[] = {
        {"FileVersion", "1.2.3", "not four numbers"},     {"FileVersion", "1.2.3.65536", "not four numbers"},
        {"FileVersion", "1.2.3.4.5", "not four numbers"}, {"FileVersion", "1.-2.3.4", "not four numbers"},
        {"FileVersion", "", "FileVersion is empty; it is required"},
        {"Build", "7", "unknown version key \"Build\""},
        {"ProductName", "again", "ProductName is given twice"},
        // Windows would show an empty line where a required value stands.
        {"CompanyName", "", "CompanyName is empty; it is required"},
        {"LegalCopyright", " \t", "LegalCopyright is empty; it is required"},
    };
    for (const auto& c : cases) {
        // ProductName is set beforehand so that the "again" case meets a key that already has a
        // value.
        TVersionInfo info = Version({{"ProductName", "P"}});
        try {
            SetVersionValue(info, c.key, c.value);
            // Reached just when SetVersionValue did not throw; the failure is recorded and the
            // loop goes on with the next case.
            ADD_FAILURE() << c.key << "=" << c.value << " was taken";
        } catch (const EError& error) {
            EXPECT_NE(error.Message().find(c.problem), std::string::npos) << error.Message();
        }
    }
    // The missing keys are listed in the order in which they are written, without the two that are
    // set.
    EXPECT_EQ(MissingVersionKeys(Version({{"ProductName", "P"}, {"FileVersion", "1.0.0.0"}})),
              "CompanyName, FileDescription, ProductVersion, LegalCopyright");
}

TEST(PackerVendor, DamagedVersionResourcesAreRefused)
{
    const std::vector<uint8_t> good = VersionResourceBytes(Version(kRequired));
    // An empty resource, and one that stops after 40 bytes. The root's header takes 6 bytes and
    // its key "VS_VERSION_INFO" 32, padded to 40, so the fixed block with the signature is gone
    // entirely.
    std::vector<std::vector<uint8_t>> bad = {{}, {good.begin(), good.begin() + 40}};
    for (size_t at : {0, 2, 6, 40}) {  // the length, the value's length, the key, the signature
        bad.push_back(good);
        // The XOR is sure to change the byte, whatever its value was.
        bad.back()[at] ^= 0x55;
    }
    // Here the bytes stay complete and just the root's length shrinks. Starting at 100 leaves the
    // fixed block whole, as it ends at 40 + 52 = 92, so the strings behind it are what no longer
    // fits.
    for (size_t cut = 100; cut < good.size(); cut += 97) {
        bad.push_back(good);
        Put16(bad.back(), 0, static_cast<uint32_t>(cut));  // children reach past the root
    }
    for (const auto& bytes : bad)
        EXPECT_THROW(ReadVersionResource(bytes), EError) << ToHex(bytes);
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    const std::string text = ReadFileText(path);
    return {text.begin(), text.end()};
}

// Lays out an icon file: a header of 6 bytes, a directory entry of 16 bytes for each image, then
// the images in the same order. Type 1 at offset 2 marks icons, and the count stands at offset 4.
std::vector<uint8_t> IconFileOf(const std::vector<std::vector<uint8_t>>& images)
{
    std::vector<uint8_t> file(6 + 16 * images.size(), 0);
    Put16(file, 2, 1);
    Put16(file, 4, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        // Width and height double from image to image: 16, 32, 64.
        file[6 + 16 * i] = static_cast<uint8_t>(16 << i);
        file[7 + 16 * i] = static_cast<uint8_t>(16 << i);
        Put32(file, 14 + 16 * i, static_cast<uint32_t>(images[i].size()));
        // The offset is the file's size before the image is appended, so this must come before the
        // insert. With two images the first lies at 6 + 32 = 38, and if it has 50 bytes the second
        // lies at 88.
        Put32(file, 18 + 16 * i, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), images[i].begin(), images[i].end());
    }
    return file;
}

// Makes data that passes for a PNG by its signature alone; the rest is a pattern. The size must be
// at least 8, as the signature is copied over the start.
std::vector<uint8_t> Png(size_t size)
{
    std::vector<uint8_t> png = PatternBytes(size, static_cast<uint32_t>(size));
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(signature, signature + 8, png.begin());
    return png;
}

TEST(PackerVendor, IconFilesAreCheckedImageByImage)
{
    const std::vector<TIconImage> own = ParseIconFile(FileBytes(YB_SOURCE_DIR "/res/icons/main.ico"), "main.ico");
    ASSERT_EQ(own.size(), 2u);
    // The first byte of a directory entry is the image's width.
    EXPECT_EQ(own[0].entry[0], 32);
    EXPECT_EQ(own[1].entry[0], 16);

    // A bitmap in an icon has no file header and begins with the size of its info header, which is
    // 40.
    std::vector<uint8_t> dib(60, 0);
    Put32(dib, 0, 40);
    const std::vector<uint8_t> good = IconFileOf({Png(50), dib});
    EXPECT_EQ(ParseIconFile(good, "two.ico").size(), 2u);
    // Overwrites one 16-bit field in a copy of the good file, so each case differs from it in a
    // single place.
    const auto changed = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> file = good;
        Put16(file, at, value);
        return file;
    };
    // The good file has 6 + 32 + 50 + 60 = 148 bytes. A count of 9 would need 6 + 144 = 150 for
    // the directory alone, hence "cut off", and an offset of 0x2000 lies far behind the end.
    // Images are numbered from 1 in the messages.
    const struct {
        std::vector<uint8_t> file;
        std::string problem;
    } cases[] = {
        {{}, "header"},
        {FromHex("4D5A90000300000004000000"), "header"},  // a program
        {changed(2, 2), "header"},                          // a cursor
        {changed(4, 0), "0 images"},
        {changed(4, 9), "cut off"},
        {changed(14, 0), "image 1 lies outside"},
        {changed(18 + 16, 0x2000), "image 2 lies outside"},
        {IconFileOf({PatternBytes(30)}), "image 1 is neither PNG nor a bitmap"},
    };
    for (const auto& c : cases) {
        try {
            ParseIconFile(c.file, "x.ico");
            ADD_FAILURE() << ToHex(c.file) << " was taken";
        } catch (const EError& error) {
            EXPECT_NE(error.Message().find("x.ico is not an icon file: "), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(c.problem), std::string::npos) << error.Message();
        }
    }
}

// A small 32-bit program with resources as the setup program has them: the icons of two
// groups, the first the file's icon, a version and a manifest.
std::vector<uint8_t> ProgramWithIdentity()
{
    std::vector<uint8_t> module = BuildResourceModule({{"ABOUT", PatternBytes(33, 3)}});
    std::vector<TNewResource> own;
    // The lambda keeps its own copy of the data, because the writers run later, in rewriter.Write,
    // when the vectors passed here are gone.
    const auto bytes = [](std::vector<uint8_t> data) {
        return [data](TStream& output) { Check(output.WriteBuffer(data.data(), static_cast<int32_t>(data.size()))); };
    };
    const std::vector<TIconImage> images = ParseIconFile(IconFileOf({Png(40), Png(41)}), "own.ico");
    for (uint32_t id : {1u, 2u})
        own.push_back({"image", bytes(images[id - 1].data), kRtIcon, TResourceKey::Id(id)});
    // Both groups name the same images, starting at number 1. That is why replacing the icon of
    // one group must not remove them.
    for (const char* group : {"APPICON", "MAINICON"})
        own.push_back({group, bytes(IconGroupBytes(images, 1)), kRtGroupIcon, TResourceKey::Name(group)});
    own.push_back({"version", bytes(VersionResourceBytes(Version(kRequired))), kRtVersion, TResourceKey::Id(1)});
    TReadOnlyMemoryStream input(module.data(), static_cast<int64_t>(module.size()));
    TModuleRewriter rewriter(input, TRewriteOptions());
    TMemoryStream output;
    rewriter.Write(output, own);
    return output.Bytes();
}

// The bytes of the one resource of that type and key, read as the loader finds it.
std::vector<uint8_t> Resource(const std::vector<uint8_t>& module, uint32_t type, const TResourceKey& key)
{
    TReadOnlyMemoryStream stream(module.data(), static_cast<int64_t>(module.size()));
    TModuleReader reader(stream);
    const TResourceNode tree = ReadResourceTree(reader, ReadPeImage(reader));
    // The tree has three levels: type, then name or number, then language. Exactly one language is
    // expected, so the data hangs on the sole child.
    const TResourceNode* types = tree.Find(TResourceKey::Id(type));
    const TResourceNode* named = types ? types->Find(key) : nullptr;
    if (!named || named->children.size() != 1) {
        // The empty result lets the calling test go on and report its other comparisons as well.
        ADD_FAILURE() << "no single resource of type " << type;
        return {};
    }
    const TResourceData& data = *named->children[0].data;
    // The source offset counts from the start of the module's bytes, so the data can be cut
    // straight out of the vector.
    return {module.begin() + static_cast<long>(data.sourceOffset),
            module.begin() + static_cast<long>(data.sourceOffset + data.size)};
}

TEST(PackerVendor, APackedProgramCarriesTheVendorsManifestIconAndVersion)
{
    const std::vector<uint8_t> program = ProgramWithIdentity();
    TVendorIdentity vendor;
    vendor.level = TExecutionLevel::Highest;
    // Three images against the program's two, so the new ones cannot simply take over the old
    // numbers one for one.
    vendor.icon = ParseIconFile(IconFileOf({Png(70), Png(71), Png(72)}), "vendor.ico");
    vendor.hasVersion = true;
    vendor.version = Version(kRequired);
    SetVersionValue(vendor.version, "Comments", "packed");

    // Does what packing does to a module: the storage and the vendor's resources go through one
    // rewriter in a single Write. It is a lambda so that its own result can be packed again.
    const auto pack = [&vendor](const std::vector<uint8_t>& module) {
        TReadOnlyMemoryStream input(module.data(), static_cast<int64_t>(module.size()));
        TModuleRewriter rewriter(input, TRewriteOptions());
        // The new resources write from the data they were made of: it must outlive them.
        const std::vector<TRcData> storage = {{"YB_STORAGE", PatternBytes(500, 4)}};
        std::vector<TNewResource> resources = NewResources(storage);
        const std::vector<TNewResource> identity = VendorResources(vendor, rewriter);
        resources.insert(resources.end(), identity.begin(), identity.end());
        TMemoryStream output;
        rewriter.Write(output, resources);
        return output.Bytes();
    };
    const std::vector<uint8_t> packed = pack(program);
    // Packing the packed program gives the same bytes: no images left behind, none added twice.
    EXPECT_EQ(pack(packed), packed);

    const std::string manifest = ManifestText(TExecutionLevel::Highest);
    EXPECT_EQ(Resource(packed, kRtManifest, TResourceKey::Id(1)), std::vector<uint8_t>(manifest.begin(), manifest.end()));
    // The strings are compared as a whole, so the added "Comments" must arrive along with the
    // required values.
    EXPECT_EQ(ReadVersionResource(Resource(packed, kRtVersion, TResourceKey::Id(1))).strings, vendor.version.strings);
    // The first group names the vendor's images under new numbers; the dialogs' group and
    // its images stay.
    EXPECT_EQ(Resource(packed, kRtGroupIcon, TResourceKey::Name("APPICON")), IconGroupBytes(vendor.icon, 3));
    // Numbers 1 and 2 are still in use by MAINICON, so the vendor's images take 3, 4 and 5.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Resource(packed, kRtIcon, TResourceKey::Id(3 + i)), vendor.icon[i].data);
    EXPECT_EQ(Resource(packed, kRtGroupIcon, TResourceKey::Name("MAINICON")),
              Resource(program, kRtGroupIcon, TResourceKey::Name("MAINICON")));
    EXPECT_EQ(Resource(packed, kRtIcon, TResourceKey::Id(2)), Resource(program, kRtIcon, TResourceKey::Id(2)));
    TResourceSpan span;
    EXPECT_TRUE(FindRcData(packed, "YB_STORAGE", span));
}

TEST(PackerVendor, TheManifestGivesTheIdentityAndRefusesWhatDoesNotFit)
{
    // The text ends with the [Version] heading, so the lines made from kRequired below fall into
    // that section.
    const std::string setup = "[Setup]\nExecutionLevel = user\nIcon = vendor.ico\n[Version]\n";
    std::string version;
    for (const auto& [key, value] : kRequired)
        version += key + " = " + value + "\n";
    const std::unique_ptr<TManifest> manifest = ParseManifest(setup + version, "m.ini");
    EXPECT_EQ(manifest->vendor.level, TExecutionLevel::User);
    EXPECT_EQ(manifest->icon.path, "vendor.ico");
    EXPECT_TRUE(manifest->vendor.hasVersion);
    EXPECT_EQ(*manifest->vendor.version.Find("ProductVersion"), "2.5 beta");

    const struct {
        std::string text, message;
    } cases[] = {
        {"[Setup]\nExecutionLevel = root\n", "m.ini(2): \"root\" is not an execution level (admin, highest or user)"},
        {"[Setup]\nIcon =\n", "m.ini(2): a file name is missing"},
        {"[Version]\nProductName = P\n", "m.ini(1): [Version] lacks CompanyName, FileDescription, FileVersion"},
        {"[Version]\nFileVersion = 1.0\n", "m.ini(2): FileVersion \"1.0\" is not four numbers"},
        {"[Version]\nInternalName = x\n", "m.ini(2): unknown version key \"InternalName\""},
        {"[Version]\nProductName =\n", "m.ini(2): ProductName is empty; it is required"},
        {"[Version]\nFileDescription = \"\"\n", "m.ini(2): FileDescription is empty; it is required"},
        {"[Version]\nComments = a\ncomments = b\n", "m.ini(3): comments is set twice (first on line 2)"},
    };
    for (const auto& c : cases) {
        try {
            ParseManifest(c.text, "m.ini");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const EManifestError& error) {
            // Just the beginning is compared, because a message may go on: the list of missing
            // keys does not end with FileVersion.
            EXPECT_EQ(error.Message().substr(0, c.message.size()), c.message);
        }
    }
}

}  // namespace
