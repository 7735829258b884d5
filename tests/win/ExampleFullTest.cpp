// The full example product, built from its manifest by the packer and installed silently,
// as a vendor following the README would do it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "Embed.h"
#include "InfTestSupport.h"
#include "PackLoader.h"
#include "install/qxUtils.h"
#include "install/win/ShLinks.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Registry.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

const char* const kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Full Demo";

// Packed by ybpack's own writer (true) or by the system's resource functions (false): both
// programs install the same.
class ExampleFullTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        CleanUp();
    }
    void TearDown() override { CleanUp(); }
    void CleanUp() { RemoveFullDemoInstallation(); }
    std::string Installed(const std::string& name) const { return AppendPath(GetTempFolder() + "Full Demo", name); }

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
    ASSERT_EQ(RunAndWait(program, ""), 0);

    EXPECT_EQ(ReadFileText(Installed("readme.txt")), ReadFileText(SourceFile("examples/full/files/readme.txt")));
    EXPECT_NE(GetFileAttributesA(Installed("readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFileText(Installed("Shared\\settings\\shared.ini")),
              ReadFileText(SourceFile("examples/full/files/shared.ini")));
    EXPECT_FALSE(FileExists(GetTempFolder() + "Full Demo Scratch\\scratch.txt"));
    EXPECT_FALSE(FileExists(GetTempFolder() + "Full Demo Scratch\\setup.inf"));

    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\Full Demo", false));
    EXPECT_EQ(user.ReadString("InstallFolder"), GetTempFolder() + "Full Demo");
    EXPECT_EQ(user.ReadInteger("Version"), 2);
    const TLinkContent link = ReadLink(AppendPath(ShellFolderPath(CSIDL_PROGRAMS), "Full Demo\\Read Me.lnk"));
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, Installed("readme.txt"));

    const std::string info = ReadFileText(Installed("Full Demo.del"));
    EXPECT_NE(info.find(Installed("readme.txt")), std::string::npos) << info;
    EXPECT_NE(info.find("Software\\Full Demo"), std::string::npos) << info;
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kUninstallKey, false));
    EXPECT_EQ(machine.ReadString("DisplayName"), "Full Demo");

    const std::string copy = Installed("Setup\\Full Demo Setup.exe");
    EXPECT_EQ(ReadFileText(copy), ReadFileText(program));
    ASSERT_TRUE(user.OpenKey("\\Software\\Full Demo\\Setup", false));
    EXPECT_EQ(user.ReadString(""), copy);
    EXPECT_NE(ReadFileText("C:\\fulldemo-setup.log").find("Setup completed."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Writers, ExampleFullTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Native" : "System"; });

}  // namespace
