// The example product with a shared component, built as the README tells a vendor: the
// component's storage file made by the storage writer beside the setup program, the package
// by the packer from the manifest, installed silently.
#include <gtest/gtest.h>

#include <windows.h>

#include "Embed.h"
#include "PackLoader.h"
#include "install/qxUtils.h"
#include "pure/StorageTestSupport.h"
#include "pure/CompTestSupport.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/Registry.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

std::vector<uint8_t> SourceBytes(const std::string& relative)
{
    // The bytes are copied by iterator range, so a zero byte inside the text does not cut the
    // result short.
    const std::string text = ReadFileText(SourceFile(relative));
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ExampleComponentsTest : public ::testing::Test {
protected:
    void SetUp() override { CleanUp(); }
    void TearDown() override { CleanUp(); }
    // Runs before and after the test, because the product installs to fixed places outside the
    // fixture's own folder. A log left by an earlier run could otherwise satisfy the search for
    // "Setup completed." at the end of the test.
    void CleanUp()
    {
        // The three file names are tried in both folders, so some removals address files that were
        // never there; their results are not looked at. The files go first, then the folder that
        // held them.
        for (const char* folder : {"Components Demo", "Components Demo Shared"}) {
            const std::string path = GetTempFolder() + folder;
            for (const char* name : {"readme.txt", "grid.dat", "grid.inf"})
                RemoveFile(AppendPath(path, name));
            RemoveFolder(path);
        }
        TRegistry user;
        user.DeleteKey("\\Software\\Components Demo");
        RemoveFile("C:\\componentsdemo-setup.log");
    }

    TTempFolder temp;
};

TEST_F(ExampleComponentsTest, InstallsTheProductAndItsComponentFromTheStorageFileBesideIt)
{
    // The resources are added to a copy, so the built setup program itself stays as it is for
    // other tests. The storage file goes into the same folder, beside the copy.
    const std::string program = temp.File("componentsdemo-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
    AddResources(program, BuildFromManifestFile(SourceFile("examples/components/manifest.ini")));
    MakeStorageFile(temp.File("grid.stg"), Options(sfZip),
                     {Member("grid.dat", 1, SourceBytes("examples/components/grid/grid.dat")),
                      Member("grid.inf", 2, SourceBytes("examples/components/grid/grid.inf"))});
    // Ends the test on any other exit code, with the log as the message, since all checks below
    // read what the installation left behind.
    ASSERT_EQ(RunAndWait(program, ""), 0) << ReadFileText("C:\\componentsdemo-setup.log");

    const std::string shared = GetTempFolder() + "Components Demo Shared\\";
    EXPECT_EQ(ReadFileText(GetTempFolder() + "Components Demo\\readme.txt"),
              ReadFileText(SourceFile("examples/components/files/readme.txt")));
    EXPECT_EQ(ReadFileText(shared + "grid.dat"), ReadFileText(SourceFile("examples/components/grid/grid.dat")));
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\Components Demo", false));
    std::string value;
    EXPECT_TRUE(user.ReadString("Grid", value)) << LastError().Message;
    EXPECT_EQ(value, "installed");
    EXPECT_NE(ReadFileText("C:\\componentsdemo-setup.log").find("Setup completed."), std::string::npos);
}

}  // namespace
