// Silent runs that register the product for the uninstaller, and one that finds an earlier
// version installed.
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

const char* const kUninstallKeys = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class SetupUninstallRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        product = "ybtests product " + std::to_string(GetCurrentProcessId());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = product;
        content.header.Flags = pfSilent | pfUninstall;
        content.header.TargetFolders.Add(temp.File("app"));
        content.header.FolderMask = 1;  // files of target folder 0 are recorded
        content.header.UninstallDir = temp.Path();
        content.files.push_back({"bin\\tool.exe", PatternBytes(40, 1), true, 0});
    }
    void TearDown() override
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.DeleteKey(kUninstallKeys + product);
        registry.DeleteKey(kUninstallKeys + product + " 1.0");
        RemoveFile("C:\\ybuninst-setup.log");
    }
    int Run()
    {
        const std::string program = temp.File("ybuninst-setup.exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, BuildPackage(content));
        return RunAndWait(program, "");
    }

    TTempFolder temp;
    TPackageContent content;
    std::string product;
};

TEST_F(SetupUninstallRunTest, ASuccessfulRunRegistersTheProductAndItsFiles)
{
    ASSERT_EQ(Run(), 0);
    const std::string info = temp.File(product + ".del");
    ASSERT_TRUE(FileExists(info));
    const std::string text = ReadFileText(info);
    EXPECT_NE(text.find(temp.File("app\\bin\\tool.exe")), std::string::npos) << text;
    EXPECT_NE(text.find("ProgramName=" + product), std::string::npos) << text;

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kUninstallKeys + product, false));
    EXPECT_EQ(StringValue(registry, "DisplayName"), product);
    EXPECT_NE(StringValue(registry, "UninstallString").find(info), std::string::npos);
}

TEST_F(SetupUninstallRunTest, AnAbortedRunRegistersNothing)
{
    content.files.push_back({"..\\outside.txt", PatternBytes(4, 2), false, 0});
    EXPECT_EQ(Run(), 8);
    EXPECT_FALSE(FileExists(temp.File(product + ".del")));
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.KeyExists(kUninstallKeys + product));
}

TEST_F(SetupUninstallRunTest, AnEarlierVersionFoundInSilentModeEndsTheRun)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kUninstallKeys + product + " 1.0", true));
    EXPECT_TRUE(Ok(registry.WriteString("UninstallString", "uninstall-old.exe")));
    content.header.EarlierProducts.Add("<ProductName> 1.0");
    EXPECT_EQ(Run(), 8);
    EXPECT_FALSE(FileExists(temp.File("app\\bin\\tool.exe")));
    const std::string log = ReadFileText("C:\\ybuninst-setup.log");
    EXPECT_NE(log.find("Error (Setup Message Code 262): \r\n\r\nDo you want setup to remove existing " + product +
                       " 1.0 from your system before continue? (recommended)"),
              std::string::npos)
        << log;
}

}  // namespace
