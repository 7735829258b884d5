/*
 * Runs the file and folder helpers against a real temporary folder, each test making its own. The
 * first test is one chain in which every step relies on what the earlier ones left on disk, so
 * steps cannot be reordered freely. The others check the message for a system failure without a
 * code, and file dates, which are day counts with the time as a fraction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "support/TestSupport.h"

namespace {

// Paths are written the Windows way, as the program writes them.
std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

TEST(FileSystem, CreatesRenamesAndRemovesFilesAndFolders)
{
    TTempFolder temp;
    const std::string folder = Join(temp.Path(), "sub");
    EXPECT_FALSE(FolderExistsOnDisk(folder));
    ASSERT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(FolderExistsOnDisk(folder));
    EXPECT_FALSE(FileExists(folder));
    // Creating a folder that already exists is a failure, not a silent success.
    EXPECT_FALSE(CreateFolder(folder));

    const std::string a = Join(folder, "a.txt"), b = Join(folder, "b.txt");
    ASSERT_TRUE(WriteFileText(a, "A"));
    ASSERT_TRUE(WriteFileText(b, "B"));
    EXPECT_TRUE(FileExists(a));
    EXPECT_FALSE(RenameFile(a, b)) << "an existing target is not replaced";
    // The target has to be gone before the same rename can succeed.
    ASSERT_TRUE(RemoveFile(b));
    ASSERT_TRUE(RenameFile(a, b));
    std::string text;
    ASSERT_TRUE(ReadFileText(b, text));
    EXPECT_EQ(text, "A");
    EXPECT_FALSE(FileExists(a));
    EXPECT_TRUE(SetArchiveAttributeOnly(b));
    EXPECT_FALSE(RemoveFolder(folder)) << "not empty";
    ASSERT_TRUE(RemoveFile(b));
    EXPECT_TRUE(RemoveFolder(folder));
    EXPECT_FALSE(RemoveFile(b));
}

// A code of 0 names no failure: it never stands as the system's cause. Debug builds stop at
// the step that asked for it.
TEST(FileSystem, ACodeOf0IsNeverGivenAsTheSystemsCause)
{
#ifdef NDEBUG
    EXPECT_FALSE(RaiseSystemError("Cannot create the folder \"x\"", 0));
    EXPECT_EQ(TakeError().Message, "Cannot create the folder \"x\" (the system gave no reason)");
#else
    // The death test runs the call in a child process and looks for "code 0" in its error output.
    EXPECT_DEATH(static_cast<void>(RaiseSystemError("Cannot create the folder \"x\"", 0)), "code 0");
#endif
}

TEST(FileSystem, StampsFileDatesInLocalTimeToTwoSeconds)
{
    TTempFolder temp;
    const std::string path = Join(temp.Path(), "dated.bin");
    ASSERT_TRUE(WriteFileText(path, "x"));
    const TDateTime now = LocalNow();
    // 60.0 / 86400.0 of a day is one minute, which allows for coarse file times and a slow run.
    EXPECT_LT(std::fabs(FileDate(path) - now), 60.0 / 86400.0);

    // 15 March 2021 13:45:31 local: a DOS date-time keeps 13:45:30.
    const TDateTime stamp = 44270.0 + (13 * 3600 + 45 * 60 + 31) / 86400.0;
    // 44270 is the number of days from 30 December 1899 to 15 March 2021. The odd second 31 is
    // chosen because DOS times hold even seconds only; the half-second tolerance below tells 30
    // from 31.
    SetFileDate(path, stamp);
    EXPECT_NEAR(FileDate(path), 44270.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0, 0.5 / 86400.0);
    EXPECT_EQ(FileDate(Join(temp.Path(), "missing")), 0.0);
    EXPECT_EQ(SystemTempFolder().back(), SystemTempFolder().find('\\') != std::string::npos ? '\\' : '/');
}

}  // namespace
