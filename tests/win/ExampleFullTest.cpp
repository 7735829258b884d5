// The full example product, built from its manifest by the packer and installed silently,
// as a vendor following the README would do it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "Embed.h"
#include "InfTestSupport.h"
#include "PackLoader.h"
#include "components/CompSetup.h"
#include "components/win/CompFiles.h"
#include "install/qxUtils.h"
#include "install/win/ShLinks.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/Registry.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

const char* const kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Full Demo";

// Packed by ybpack's own writer (true) or by the system's resource functions (false): both
// programs install the same.
class ExampleFullTest : public TFullDemoTest<::testing::TestWithParam<bool>> {
protected:
    TTempFolder temp;
};

TEST_P(ExampleFullTest, InstallsEverythingItsManifestAsksFor)
{
    const std::string program = temp.File("fulldemo-setup.exe");
    const std::vector<TRcData> resources = BuildFromManifestFile(SourceFile("examples/full/manifest.ini"));
    if (GetParam()) {
        EmbedResources(SetupProgramPath(), program, resources);
    } else {
        ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
        AddResources(program, resources);
    }
    PutUninstallerStorageBeside(program);
    ASSERT_EQ(RunAndWait(program, ""), 0) << ReadFileText("C:\\fulldemo-setup.log");

    EXPECT_EQ(ReadFileText(Installed("readme.txt")), ReadFileText(SourceFile("examples/full/files/readme.txt")));
    EXPECT_NE(GetFileAttributesA(Installed("readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFileText(Installed("Shared\\settings\\shared.ini")),
              ReadFileText(SourceFile("examples/full/files/shared.ini")));
    EXPECT_FALSE(FileExists(GetTempFolder() + "Full Demo Scratch\\scratch.txt"));
    EXPECT_FALSE(FileExists(GetTempFolder() + "Full Demo Scratch\\setup.inf"));

    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\Full Demo", false));
    EXPECT_EQ(StringValue(user, "InstallFolder"), GetTempFolder() + "Full Demo");
    EXPECT_EQ(IntegerValue(user, "Version"), 2);
    const TLinkContent link = ReadLink(AppendPath(ShellFolderPath(CSIDL_PROGRAMS), "Full Demo\\Read Me.lnk"));
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, Installed("readme.txt"));

    const std::string info = ReadFileText(Installed("Full Demo.del"));
    EXPECT_NE(info.find(Installed("readme.txt")), std::string::npos) << info;
    EXPECT_NE(info.find("Software\\Full Demo"), std::string::npos) << info;
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kUninstallKey, false));
    EXPECT_EQ(StringValue(machine, "DisplayName"), "Full Demo");

    const std::string copy = Installed("Setup\\Full Demo Setup.exe");
    EXPECT_EQ(ReadFileText(copy), ReadFileText(program));
    ASSERT_TRUE(user.OpenKey("\\Software\\Full Demo\\Setup", false));
    EXPECT_EQ(StringValue(user, ""), copy);
    EXPECT_NE(ReadFileText("C:\\fulldemo-setup.log").find("Setup completed."), std::string::npos);
    // The uninstaller that the registration starts came with the product.
    EXPECT_TRUE(ReadFileText(InstalledUninstallerPath()) == ReadFileText(UninstallerProgramPath()));
}

std::string VersionText(const TFileVersion& version)
{
    return Format("%u.%u.%u.%u", version.Major, version.Minor, version.Release, version.Build);
}

// The uninstaller that the example delivers as a shared component.
class ExampleFullUninstallerTest : public TFullDemoTest<> {
protected:
    TTempFolder temp;
};

TEST_F(ExampleFullUninstallerTest, TheComponentNamesTheVersionTheBuildGaveTheUninstaller)
{
    // Named older, an older uninstaller already installed would be kept; named newer, the
    // example would install its own at every run.
    const std::string description = ReadFileText(SourceFile("examples/full/components.ini"));
    const std::string line = "File1=<CommonFilesDir>\\Orvelt\\qxUninst.exe,";
    const size_t at = description.find(line);
    ASSERT_NE(at, std::string::npos) << description;
    const size_t start = at + line.size();
    const std::string named = description.substr(start, description.find_first_of("\r\n", start) - start);
    EXPECT_EQ(named, VersionText(ReadFileVersion(UninstallerProgramPath())));
    EXPECT_EQ(VersionString(UninstallerProgramPath(), "FileVersion"), named);
}

// Installing the example puts its uninstaller in place, replaces an older one and keeps a newer
// one (a test DLL that carries only a version stands for the other uninstaller). A file whose
// major version is 0, as one without version information, counts as present and stays.
TEST_F(ExampleFullUninstallerTest, IsInstalledOrKeptByItsVersion)
{
    const std::string program = temp.File("fulldemo-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
    AddResources(program, BuildFromManifestFile(SourceFile("examples/full/manifest.ini")));
    PutUninstallerStorageBeside(program);
    const std::string built = ReadFileText(UninstallerProgramPath());
    const struct {
        const char* before;  // a test DLL in the uninstaller's place, or none
        bool replaced;
    } cases[] = {{nullptr, true},
                 {"version_1_0_0_0.dll", true},
                 {"version_1_5_0_0.dll", false},
                 {"version_0_9_0_0.dll", false}};
    for (const auto& c : cases) {
        const std::string name = c.before ? c.before : "none";
        RemoveFullDemoInstallation();
        std::string earlier;
        if (c.before) {
            ASSERT_TRUE(ForceFolders(FolderPart(InstalledUninstallerPath())));
            ASSERT_TRUE(CopyFileA((TestProgramFolder() + "\\" + c.before).c_str(), InstalledUninstallerPath().c_str(),
                                  FALSE));
            earlier = ReadFileText(InstalledUninstallerPath());
        }
        ASSERT_EQ(RunAndWait(program, ""), 0) << name << "\n" << ReadFileText("C:\\fulldemo-setup.log");
        // Compared whole, reported short: the bytes of a program tell nobody anything.
        const std::string installed = ReadFileText(InstalledUninstallerPath());
        EXPECT_TRUE(installed == (c.replaced ? built : earlier))
            << name << ": " << installed.size() << " bytes installed\n" << ReadFileText("C:\\fulldemo-setup.log");
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, ExampleFullTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Native" : "System"; });

}  // namespace
