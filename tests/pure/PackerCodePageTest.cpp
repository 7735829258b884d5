// Names and texts go into the package in its code page: UTF-8 is converted, bytes that are
// not UTF-8 are the code page's already, and a character the code page cannot hold stops
// the build naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PackLoader.h"
#include "PackageLister.h"
#include "ToolErrors.h"
#include "rtl/Streams.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct TCodePageCase {
    uint32_t page;
    const char* text;
    const char* bytes;  // null: refused
    const char* shown;  // what the refusal shows
};

const TCodePageCase kCases[] = {
    {1252, "setup.inf", "setup.inf", nullptr},
    {1252, "caf\xC3\xA9", "caf\xE9", nullptr},
    {1252, "na\xC3\xAFve\xE2\x84\xA2\xE2\x82\xAC", "na\xEFve\x99\x80", nullptr},
    {1252, "caf\xE9 \x80", "caf\xE9 \x80", nullptr},  // Windows-1252 already
    {1252, "\xD0\x96\xD1\x83\xD0\xBA", nullptr, "\"\xD0\x96\" (U+0416), which code page 1252 cannot hold"},
    {1252, "smile \xF0\x9F\x98\x80", nullptr, "(U+1F600), which code page 1252 cannot hold"},
    {1251, "\xD0\x96\xD1\x83\xD0\xBA", "\xC6\xF3\xEA", nullptr},
    // UTF-8 holds every character, and only UTF-8.
    {65001, "\xD0\x96\xD1\x83\xD0\xBA \xF0\x9F\x98\x80", "\xD0\x96\xD1\x83\xD0\xBA \xF0\x9F\x98\x80", nullptr},
    {65001, "setup.inf", "setup.inf", nullptr},
    {65001, "caf\xE9", nullptr, "it is not UTF-8, the text of code page 65001"},
};

TEST(PackerCodePage, UTF8IsConvertedAndOtherBytesAreTheCodePagesAlready)
{
    for (const TCodePageCase& c : kCases) {
        SCOPED_TRACE(c.text);
        TCodePage page(c.page);
        try {
            const std::string bytes = page.PackageText(c.text);
            EXPECT_NE(c.bytes, nullptr) << "packed as " << bytes;
            if (c.bytes)
                EXPECT_EQ(bytes, c.bytes);
        } catch (const EError& error) {
            ASSERT_EQ(c.bytes, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.shown), std::string::npos) << error.what();
        }
    }
    try {
        TCodePage unknown(12345);
        ADD_FAILURE() << "code page 12345 accepted";
    } catch (const EError& error) {
        EXPECT_NE(std::string(error.what()).find("code page 12345"), std::string::npos) << error.what();
    }
}

// The setup program reads the package's names in its code page and judges them as it reads
// them: the packer refuses what it would refuse, counting characters, not bytes.
TEST(PackerCodePage, EntryNamesAreJudgedAsTheSetupProgramReadsThem)
{
    std::string zhe255;
    for (int i = 0; i < 255; ++i)
        zhe255 += "\xD0\x96";  // Ж, one byte in code page 1251
    const struct {
        uint32_t page;
        std::string name;
        const char* refusal;  // null: packed
    } cases[] = {
        {1251, zhe255, nullptr},
        {1251, "sub\\" + zhe255, nullptr},
        {1251, zhe255 + "\xD0\x96", "256 characters long"},
        {1252, "COM\xC2\xB9.txt", "is the device COM\xC2\xB9"},  // COM¹
        {1252, "COM\xB9.txt", "is the device COM\xC2\xB9"},      // the same in code page 1252's bytes
        {1252, "COM\xC2\xB4.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto manifest = ParseManifest("[Files]\n" + c.name + " = a.txt\n", "m.ini", c.page);
            EXPECT_EQ(c.refusal, nullptr) << "packed";
        } catch (const EManifestError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

// A folder whose files have UTF-8 names, as Linux gives them.
class PackerCodePageFolder : public ::testing::Test {
protected:
    void Put(const std::string& utf8Name)
    {
        std::ofstream file(fs::u8path(dir_.Path() + "/" + utf8Name), std::ios::binary);
        file << utf8Name;
        ASSERT_TRUE(file.good()) << utf8Name;
    }

    std::unique_ptr<TManifest> Manifest(uint32_t codePage, const std::string& product = "Caf\xC3\xA9")
    {
        TFolderOptions options;
        options.folder = dir_.Path();
        options.product = product;
        options.codePage = codePage;
        return FolderManifest(options);
    }

    TTempFolder dir_;
};

TEST_F(PackerCodePageFolder, NamesOnDiskArePackedInTheCodePageAndListedBack)
{
    Put("\xC3\xBC" "ber.txt");
    Put("euro\xE2\x82\xAC.txt");
    const std::vector<uint8_t> package = BuildResources(*Manifest(1252))[0].data;
    TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
    TYBHeaderSL header;
    ASSERT_TRUE(header.LoadFromStream(stream));
    ASSERT_EQ(header.Files.size(), 2u);
    EXPECT_EQ(header.Files[0]->Name, "euro\x80.txt");
    EXPECT_EQ(header.Files[1]->Name, "\xFC" "ber.txt");

    TCodePage page(1252);
    TReadOnlyMemoryStream again(package.data(), static_cast<int64_t>(package.size()));
    const std::string listing = DescribePackage(again, "", &page).text;
#ifdef _WIN32
    const std::string shown = "\xFC" "ber.txt";  // the console reads the code page itself
#else
    const std::string shown = "\xC3\xBC" "ber.txt";
#endif
    EXPECT_NE(listing.find(" " + shown + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("ProductName      " + page.TerminalText("Caf\xE9") + "\n"), std::string::npos) << listing;
}

TEST_F(PackerCodePageFolder, ANameOutsideTheCodePageIsRefusedNamingTheFile)
{
    Put("\xD0\xB6\xD1\x83\xD0\xBA.txt");
    try {
        Manifest(1252);
        ADD_FAILURE() << "packed";
    } catch (const EManifestError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\xD0\xB6\xD1\x83\xD0\xBA.txt: it holds"), std::string::npos) << message;
        EXPECT_NE(message.find("(U+0436), which code page 1252 cannot hold"), std::string::npos) << message;
    }
    // Packed where the package's code page holds it, whatever the packing machine's own.
    const std::unique_ptr<TManifest> manifest = Manifest(1251, "\xD0\x96");
    ASSERT_EQ(manifest->content.files.size(), 1u);
    EXPECT_EQ(manifest->content.files[0].name, "\xE6\xF3\xEA.txt");
    EXPECT_EQ(manifest->content.messages[msgProductName], "\xC6");
}

}  // namespace
