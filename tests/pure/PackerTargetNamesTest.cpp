// Two entries that Windows would make into one file, or a file where another entry needs a
// folder, are refused when packed, naming both: installed, one would overwrite the other or
// the setup would fail halfway. Names are compared as the file system compares them, beyond
// ASCII too, in the package's code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PackLoader.h"
#include "ToolErrors.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class PackerTargetNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        PutFileText(dir_.File("a.txt"), "first");
        PutFileText(dir_.File("b.txt"), "second");
    }

    // "accepted", or why the manifest of [Files] lines is refused in code page page.
    std::string Refusal(const std::string& files, uint32_t page)
    {
        PutFileText(dir_.File("manifest.ini"), "[TargetFolders]\nC:\\Data\n[Files]\n" + files);
        try {
            LoadManifest(dir_.File("manifest.ini"), "", false, page);
        } catch (const EError& error) {
            return error.what();
        }
        return "accepted";
    }

    TTempFolder dir_;
};

const char kOneFile[] = ": Windows file names ignore case, so ";
const char kFileAndFolder[] = " there: Windows file names ignore case, so the file and the folder would have one name";

TEST_F(PackerTargetNames, NamesThatWindowsTakesForOneAreRefused)
{
    const struct {
        const char* what;
        uint32_t page;
        std::string files;
        std::string said[2];  // parts of the refusal; "accepted" when packed
    } cases[] = {
        {"ASCII", 1252, "A.txt = a.txt\na.txt = b.txt\n",
         {"b.txt would both become A.txt in the folder chosen during setup", "so A.txt and a.txt are one file"}},
        {"Latin-1", 1252, "\xC3\x84.txt = a.txt\n\xC3\xA4.txt = b.txt\n",
         {"would both become \xC3\x84.txt in", std::string(kOneFile) + "\xC3\x84.txt and \xC3\xA4.txt are one file"}},
        {"y diaeresis, its capital elsewhere in the code page", 1252, "\xC3\xBF = a.txt\n\xC5\xB8 = b.txt\n",
         {"would both become \xC3\xBF in", kOneFile}},
        {"Cyrillic", 1251, "\xD0\x96.txt = a.txt\n\xD0\xB6.txt = b.txt\n",
         {"would both become \xD0\x96.txt in", "\xD0\x96.txt and \xD0\xB6.txt are one file"}},
        {"Greek final sigma", 1253, "\xCF\x83.txt = a.txt\n\xCF\x82.txt = b.txt\n", {"would both become \xCF\x83.txt", kOneFile}},
        {"Greek capital sigma", 1253, "\xCE\xA3 = a.txt\n\xCF\x82 = b.txt\n", {"would both become \xCE\xA3", kOneFile}},
        {"dz with caron in UTF-8", 65001, "\xC7\x85 = a.txt\n\xC7\x86 = b.txt\n", {"would both become \xC7\x85", kOneFile}},
        {"sharp s is not SS", 1252, "stra\xC3\x9F" "e = a.txt\nSTRASSE = b.txt\n", {"accepted"}},
        {"the same name in two target folders", 1252, "\xC3\x84.txt = a.txt, folder=0\n\xC3\xA4.txt = b.txt\n", {"accepted"}},
        {"one folder written in two ways", 1252, "Docs\\x.txt = a.txt\nDOCS\\y.txt = b.txt\n", {"accepted"}},
        {"one file in a folder written in two ways", 1251, "\xD0\x96\\x.txt = a.txt\n\xD0\xB6\\X.TXT = b.txt\n",
         {"would both become \xD0\x96\\x.txt in", kOneFile}},
        {"a file, then a folder of its name", 1252, "docs = a.txt\nDocs\\guide.txt = b.txt\n",
         {"a.txt (line 4) would become the file docs in the folder chosen during setup, and ",
          "b.txt needs a folder Docs" + std::string(kFileAndFolder)}},
        {"a folder, then a file of its name", 1252, "x\\Docs\\guide.txt = a.txt\nX\\docs = b.txt\n",
         {"b.txt would become the file X\\docs in the folder chosen during setup, and ",
          "a.txt (line 4) needs a folder x\\Docs" + std::string(kFileAndFolder)}},
        {"a file and a folder beyond ASCII", 1252, "\xC3\xA4 = a.txt\n\xC3\x84\\guide.txt = b.txt\n",
         {"would become the file \xC3\xA4 in", "needs a folder \xC3\x84 there"}},
        {"a file and a folder in other target folders", 1252, "docs = a.txt, folder=0\nDocs\\guide.txt = b.txt\n",
         {"accepted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string refusal = Refusal(c.files, c.page);
        for (const std::string& part : c.said)
            EXPECT_NE(refusal.find(part), std::string::npos) << refusal;
    }
    // SetupInf finds its file as Windows would.
    PutFileText(dir_.File("manifest.ini"), "[Setup]\nSetupInf = \xC3\x84.inf\n[Files]\nb.txt\n\xC3\xA4.INF = a.txt\n");
    EXPECT_EQ(LoadManifest(dir_.File("manifest.ini"))->content.header.SetupInfIndex, 1);
}

#ifndef _WIN32
// Linux keeps apart what Windows would not: a folder taken whole is judged as the setup will
// write it.
TEST_F(PackerTargetNames, AFolderOnDiskIsJudgedAsWindowsWouldWriteIt)
{
    const struct {
        const char* what;
        uint32_t page;
        std::vector<std::string> files;  // below the folder taken whole
        std::string said;                // a part of the refusal
    } cases[] = {
        {"Latin-1", 1252, {"\xC3\x84.txt", "\xC3\xA4.txt"}, "\xC3\x84.txt and \xC3\xA4.txt are one file"},
        {"Cyrillic", 1251, {"\xD0\x96.txt", "\xD0\xB6.txt"}, "\xD0\x96.txt and \xD0\xB6.txt are one file"},
        {"a file beside a folder of its name", 1252, {"docs", "Docs/guide.txt"}, "needs a folder Docs there"},
        {"a backslash in a file's name", 1252, {"a\\b.txt"},
         "product/a\\b.txt: a backslash cannot be part of a file name on Windows, where it separates folders"},
        {"a backslash in a folder's name", 1252, {"x\\y/b.txt"}, "product/x\\y/b.txt: a backslash cannot be part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_.File("product"));
        for (const std::string& name : c.files) {
            // Written as Linux takes the name: the program's own file streams would read '\'
            // as a separator.
            const fs::path path = fs::u8path(dir_.File("product/" + name));
            fs::create_directories(path.parent_path());
            std::ofstream(path) << name;
            ASSERT_TRUE(fs::is_regular_file(path)) << name;
        }
        TFolderOptions options;
        options.folder = dir_.File("product");
        options.product = "P";
        options.codePage = c.page;
        try {
            FolderManifest(options);
            ADD_FAILURE() << "packed";
        } catch (const EError& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
    }
}
#endif

}  // namespace
