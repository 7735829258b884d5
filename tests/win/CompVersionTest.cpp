// The component checks against real files: version resources read by the system, and the
// program's INI reader against the system's profile functions.
#include <gtest/gtest.h>

#include <windows.h>

#include "components/CompSetup.h"
#include "components/ProfileText.h"
#include "components/win/CompFiles.h"
#include "pure/CompProfileCases.h"
#include "pure/CompTestSupport.h"
#include "rtl/FileStream.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

// These tests run the component checks against real DLLs in the test program's folder and against
// Windows itself. The helper DLLs are named after the version they carry, so a table row gives
// both the file and the number expected from it. The version tests go from reading the resource,
// through judging one file entry, to a component's verdict, which must outlast a change of the
// file. The profile tests write each shared INI case to disk and hold the program's reader to the
// answer of GetPrivateProfileStringA.
std::string Helper(const std::string& name) { return TestProgramFolder() + "\\" + name + ".dll"; }

TEST(CompReadFileVersion, ReadsTheFixedFileVersion)
{
    struct {
        const char* dll;
        TFileVersion version;
    } const cases[] = {{"version_0_9_0_0", {0, 9, 0, 0}}, {"version_1_5_0_0", {1, 5, 0, 0}},
                       {"version_2_0_0_0", {2, 0, 0, 0}}, {"version_1_4_9_9", {1, 4, 9, 9}},
                       {"version_none", {0, 0, 0, 0}},    {"no_such_file", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        const TFileVersion v = ReadFileVersion(Helper(c.dll));
        EXPECT_EQ(std::vector<int>({v.Major, v.Minor, v.Release, v.Build}),
                  std::vector<int>({c.version.Major, c.version.Minor, c.version.Release, c.version.Build}))
            << c.dll;
    }
}

TEST(CompVersionCheck, RealFilesAgainstRequiredVersions)
{
    struct {
        const char* dll;
        const char* required;
        bool present;
    } const cases[] = {
        {"version_2_0_0_0", "1.5.0.0", true},   // newer satisfies
        {"version_1_5_0_0", "1.5.0.0", true},   {"version_1_4_9_9", "1.5.0.0", false},
        {"version_0_9_0_0", "9.0.0.0", true},   // major 0 satisfies anything
        {"version_none", "1.5.0.0", true},      // so does a file without version
        {"version_2_0_0_0", "0.0.0.0", false},  // always needs setup
        {"version_1_4_9_9", "1.2.3", true},     // two dots: 0.0.0.0
        {"version_1_4_9_9", "", true},          {"no_such_file", "", false},
    };
    const TSystemFileProbe probe;
    for (const auto& c : cases) {
        const std::string entry = Helper(c.dll) + (*c.required ? std::string(",") + c.required : std::string());
        TCompSetupFile file;
        ASSERT_TRUE(file.Load(entry, Unchanged));
        EXPECT_EQ(Present(file, probe), c.present) << c.dll << " for " << c.required;
    }
}

TEST(CompVersionCheck, TheVerdictStaysAfterInstallationOnlyTheComponentFlagChanges)
{
    TTempFolder temp;
    const std::string target = temp.File("grid.dll");
    CopyFileA(Helper("version_1_4_9_9").c_str(), target.c_str(), FALSE);
    TStringList names;
    names.Add("Grid");
    TComponentList components;
    ASSERT_TRUE(LoadComponentList("[Grid]\r\nFileCount=1\r\nFile1=" + target + ",1.5.0.0\r\n", names, Unchanged,
                                  components));
    TCompSetupComponent& grid = *components[0];
    const TSystemFileProbe probe;
    EXPECT_TRUE(Needs(grid, probe));
    // The component is installed: the file is new enough now, but its check is not repeated.
    ASSERT_TRUE(CopyFileA(Helper("version_2_0_0_0").c_str(), target.c_str(), FALSE));
    EXPECT_FALSE(Present(grid.Files[0], probe));
    EXPECT_TRUE(Needs(grid, probe));
    grid.SetupNeeded = false;
    EXPECT_FALSE(Needs(grid, probe));
}

class CompProfileSystemTest : public ::testing::TestWithParam<TProfileCase> {};

TEST_P(CompProfileSystemTest, TheReaderAgreesWithGetPrivateProfileString)
{
    const TProfileCase& c = GetParam();
    TTempFolder temp;
    const std::string path = temp.File("description.ini");
    PutFileText(path, c.text);
    std::vector<char> buffer(2048);
    // The returned length leaves out the terminating null, so the string is built from exactly the
    // characters copied.
    const DWORD length = GetPrivateProfileStringA(c.section, c.key, "", buffer.data(), 2048, path.c_str());
    const std::string system(buffer.data(), length);
    EXPECT_EQ(TProfileText(c.text).ReadString(c.section, c.key, ""), system) << c.what;
    EXPECT_EQ(system, c.value) << c.what;
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // drop the system's cached copy
}

INSTANTIATE_TEST_SUITE_P(Cases, CompProfileSystemTest, ::testing::ValuesIn(ProfileCases()));

}  // namespace
