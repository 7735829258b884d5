// The upgrade path as a user meets it: version 1 of a product installed, then version 2's
// setup finds it registered, removes it with the registered uninstaller when the user agrees,
// and installs itself. Nothing of version 1 that version 2 does not bring is left.
#include <gtest/gtest.h>

#include <windows.h>

#include "InfTestSupport.h"
#include "PackageWriter.h"
#include "SetupProcess.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "ybDialogIDs.h"

namespace {

class SetupUpgradeRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        product = "ybtests upgrade " + std::to_string(GetCurrentProcessId());
        RemoveTree(FolderPart(InstalledUninstallerPath()));
    }
    void TearDown() override
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(UninstallKey());
        RemoveFile("C:\\ybupgrade-v1.log");
        RemoveTree(FolderPart(InstalledUninstallerPath()));
    }
    std::string UninstallKey() const { return "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product; }
    std::string App(const std::string& name) const { return temp.File("app\\" + name); }
    std::string Info() const { return temp.File(product + ".del"); }

    // A version of the product whose files go to the recorded folder "app".
    using TFiles = std::vector<std::pair<std::string, std::string>>;  // name, content

    void Version(TPackageContent& content, uint16_t flags, const TFiles& files) const
    {
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = product;
        content.header.Flags = flags | pfUninstall | pfDefaultFolder;
        content.header.DefaultFolder = temp.File("app");
        content.header.TargetFolders.Add(temp.File("app"));
        content.header.FolderMask = 1;
        content.header.UninstallDir = temp.Path();
        // The uninstaller comes with the product, as the full example brings it.
        content.header.Components.Add("Orvelt Uninstaller");
        content.header.ComponentInfLines.SetText(ReadFileText(SourceFile("examples/full/components.ini")));
        for (const auto& file : files)
            content.files.push_back({file.first, std::vector<uint8_t>(file.second.begin(), file.second.end()), true, 0});
    }

    // Installs version 1 silently, with the uninstaller as its component; its exit code.
    int InstallVersionOne(const TFiles& files)
    {
        TPackageContent first;
        Version(first, pfSilent, files);
        const std::string program = temp.File("ybupgrade-v1.exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, BuildPackage(first));
        PutUninstallerStorageBeside(program);
        return RunAndWait(program, "");
    }
    // Runs version 2 with its dialogs, answers the question about version 1 with button and
    // confirms the closing message, which must say that setup completed.
    void InstallVersionTwo(const TFiles& files, int button)
    {
        TPackageContent second;
        Version(second, 0, files);
        second.header.EarlierProducts.Add("<ProductName>");
        TSetupProcess setup(temp, second);
        setup.AnswerEarlierVersion(second.messages[msgSetupName], product, button);
        EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
        EXPECT_EQ(setup.ExitCode(), 0);
    }

    TTempFolder temp;
    std::string product;
};

TEST_F(SetupUpgradeRunTest, VersionTwoRemovesVersionOneThroughItsRegistrationAndInstalls)
{
    ASSERT_EQ(InstallVersionOne({{"old.txt", "only in version 1"}, {"common.txt", "version 1"}}), 0)
        << ReadFileText("C:\\ybupgrade-v1.log");
    ASSERT_TRUE(FileExists(App("old.txt")));
    ASSERT_TRUE(FileExists(InstalledUninstallerPath()));
    ASSERT_NE(ReadRegText(HKEY_LOCAL_MACHINE, UninstallKey().substr(1), "SilentUninstall").find("/silent"),
              std::string::npos);

    InstallVersionTwo({{"common.txt", "version 2"}, {"new.txt", "only in version 2"}}, IDYES);

    EXPECT_FALSE(FileExists(App("old.txt")));
    EXPECT_EQ(ReadFileText(App("common.txt")), "version 2");
    EXPECT_EQ(ReadFileText(App("new.txt")), "only in version 2");
    const std::string uninstallLog = ReadFileText(temp.File(product + ".log"));
    EXPECT_NE(uninstallLog.find("Uninstall completed."), std::string::npos) << uninstallLog;
    // The registration and the information file are version 2's alone.
    const std::string info = ReadFileText(Info());
    EXPECT_NE(info.find(App("new.txt")), std::string::npos) << info;
    EXPECT_EQ(info.find(App("old.txt")), std::string::npos) << info;
    EXPECT_NE(ReadRegText(HKEY_LOCAL_MACHINE, UninstallKey().substr(1), "SilentUninstall").find(Info()),
              std::string::npos);
}

TEST_F(SetupUpgradeRunTest, DecliningTheRemovalKeepsVersionOneBesideVersionTwo)
{
    ASSERT_EQ(InstallVersionOne({{"old.txt", "only in version 1"}}), 0) << ReadFileText("C:\\ybupgrade-v1.log");
    InstallVersionTwo({{"new.txt", "only in version 2"}}, IDNO);
    EXPECT_TRUE(FileExists(App("old.txt")));
    EXPECT_TRUE(FileExists(App("new.txt")));
    EXPECT_FALSE(FileExists(temp.File(product + ".log")));
}

}  // namespace
