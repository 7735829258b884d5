/*
 * Tests CreateShellLink by making real link files and reading them back with ReadLink. A link goes
 * below the folder that is given or, when that is empty, below the shell folder that the id names.
 * Besides the result, the tests check the link's path and the list of folders that had to be made
 * for it; after a failure both must be empty.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "install/win/ShLinks.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "support/TestSupport.h"
#include "win/InfTestSupport.h"

namespace {

class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        target_ = temp_.File("app.exe");
        ASSERT_TRUE(WriteFileText(target_, "not really a program"));
    }

    TTempFolder temp_;
    std::string target_;
};

TEST_F(ShellLinkTest, AGivenFolderGetsTheLinkWithEveryPropertyAndItsFoldersListed)
{
    TShellLinkInfo info;
    info.Target = target_;
    info.Arguments = "-open \"a file.txt\"";
    info.WorkingDir = temp_.Path();
    info.Comment = "The application";
    info.IconPath = temp_.File("app.ico");
    info.IconIndex = 2;
    // The link keeps a 16-bit hot key, with the modifiers in the high byte and the key in the low
    // one. Control and Q make 0x0251, so the extra bit 0x10000 must be gone when the link is read
    // back.
    info.HotKey = 0x10000 | (HOTKEYF_CONTROL << 8) | 'Q';
    std::string linkPath = "left over";
    TStringList created;
    ASSERT_TRUE(CreateShellLink("A\\B\\App.lnk", temp_.Path(), CSIDL_DESKTOP, info, linkPath, &created));

    EXPECT_EQ(linkPath, temp_.File("A\\B\\App.lnk"));
    // The outer folder is listed before the one inside it.
    EXPECT_EQ(Lines(created), (std::vector<std::string>{temp_.File("A"), temp_.File("A\\B")}));
    const TLinkContent link = ReadLink(linkPath);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.target, target_);
    EXPECT_EQ(link.arguments, "-open \"a file.txt\"");
    EXPECT_EQ(link.workingDir, temp_.Path());
    EXPECT_EQ(link.comment, "The application");
    EXPECT_EQ(link.icon, temp_.File("app.ico"));
    EXPECT_EQ(link.iconIndex, 2);
    EXPECT_EQ(link.hotKey, (HOTKEYF_CONTROL << 8) | 'Q');
}

TEST_F(ShellLinkTest, ASubfolderOfProgramsIsCreatedOnceAndTheSecondLinkReplacesTheFirst)
{
    const std::string programs = ShellFolderPath(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    const std::string subfolder = UniqueTestName("ybtests");
    TShellCleanup cleanup;
    // These paths lie in the real Programs folder, outside the temporary one. They are noted
    // before the link is made, so that a failed assertion does not lose them.
    cleanup.folders.push_back(AppendPath(programs, subfolder));
    cleanup.files.push_back(AppendPath(programs, subfolder + "\\Tool.lnk"));

    TShellLinkInfo info;
    info.Target = target_;
    info.Arguments = "first";
    std::string linkPath;
    TStringList created;
    ASSERT_TRUE(CreateShellLink(subfolder + "\\Tool.lnk", "", CSIDL_PROGRAMS, info, linkPath, &created));
    EXPECT_EQ(linkPath, cleanup.files[0]);
    EXPECT_EQ(Lines(created), std::vector<std::string>{cleanup.folders[0]});

    info.Arguments = "second";
    TStringList createdAgain;
    ASSERT_TRUE(CreateShellLink(subfolder + "\\Tool.lnk", "", CSIDL_PROGRAMS, info, linkPath, &createdAgain));
    EXPECT_EQ(linkPath, cleanup.files[0]);
    // The subfolder exists by now, so the second call has no folder to report.
    EXPECT_TRUE(createdAgain.Empty());
    EXPECT_EQ(ReadLink(linkPath).arguments, "second");
}

TEST_F(ShellLinkTest, TheShortFormMakesTheSameLink)
{
    TShellLinkInfo info;
    info.Target = target_;
    ASSERT_TRUE(CreateShellLink("Short.lnk", temp_.Path(), CSIDL_DESKTOP, info));
    EXPECT_EQ(ReadLink(temp_.File("Short.lnk")).target, target_);
}

TEST_F(ShellLinkTest, AnUnknownShellFolderOrAnUnwritablePlaceGivesFalseAndNoLink)
{
    ASSERT_TRUE(WriteFileText(temp_.File("blocker"), "a file where a folder should be"));
    const struct {
        const char* what;
        std::string folder;
        int folderId;
    } cases[] = {
        {"unknown shell folder", "", 0xFF},
        {"folder is a file", temp_.File("blocker"), CSIDL_DESKTOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TShellLinkInfo info;
        info.Target = target_;
        // The old text shows that a failing call clears the path and does not just leave it alone.
        std::string linkPath = "left over";
        TStringList created;
        EXPECT_FALSE(CreateShellLink("Link.lnk", c.folder, c.folderId, info, linkPath, &created));
        EXPECT_EQ(linkPath, "");
        EXPECT_TRUE(created.Empty());
    }
    EXPECT_EQ(GetFileAttributesA(temp_.File("blocker\\Link.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
