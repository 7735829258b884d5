/*
 * Exercises the installer's helpers for paths, texts, folders, temporary names, file copies and
 * INI sections by comparing their results with literal ones. The text helpers run on strings
 * alone, while the tests that write to disk each work inside a TTempFolder of their own. Failing
 * calls are judged by their return value and, for some, by the error they leave, which is then
 * read through LastError or TakeError.
 */
#include <gtest/gtest.h>

#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "support/TestSupport.h"

namespace {

TEST(PathTexts, JoinSplitAndQuote)
{
    struct TCase {
        std::string (*function)(const std::string&);
        std::string input, expected;
    };
    const TCase cases[] = {
        {FolderPart, "C:\\Dir\\file.txt", "C:\\Dir"},
        {FolderPart, "C:\\file.txt", "C:\\"},
        {FolderPart, "C:file.txt", "C:"},
        {FolderPart, "file.txt", ""},
        {FolderPart, "\\\\server\\share", "\\\\server"},
        {FolderPart, "\\\\server", "\\\\"},
        {StripTrailingBackslash, "C:\\Dir\\", "C:\\Dir"},
        {StripTrailingBackslash, "C:\\Dir\\\\", "C:\\Dir\\"},
        {StripTrailingBackslash, "", ""},
        {QuoteCommandArg, "C:\\Program Files\\app.exe", "\"C:\\Program Files\\app.exe\" "},
        {QuoteCommandArg, "C:\\app.exe", "C:\\app.exe "},
        {QuoteCommandArg, "", " "},
        {ConvertLineBreaks, "one\\ntwo\\n", "one\r\ntwo\r\n"},
        {ConvertLineBreaks, "back\\\\slash \\N", "back\\\\slash \\N"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.function(c.input), c.expected) << c.input;

    EXPECT_EQ(AppendPath("C:\\Dir", "file"), "C:\\Dir\\file");
    EXPECT_EQ(AppendPath("C:\\Dir\\", "file"), "C:\\Dir\\file");
    EXPECT_EQ(AppendPath("", "file"), "file");
    // The scan goes from left to right and never looks at its own output: aaa gives b for the
    // first two letters and keeps the third, and a replacement holding the search text does not
    // grow without end.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("<X> and <X>", "<X>", "<X><X>"), "<X><X> and <X><X>");
    EXPECT_EQ(ReplaceAll("Case case", "case", "x"), "Case x");
}

TEST(SizeAndDurationTexts, FollowTheirTables)
{
    // M counts units of 1,024,000 bytes and starts there, so 1023999 is still 999K, cut and not
    // rounded. The tenths are rounded: 1280000 is exactly 1.25 and 1792000 exactly 1.75, ties that
    // go to the even digit, 1.2 and 1.8, while 1075200 is 1.05, which a double holds slightly too
    // large, hence 1.1.
    const std::pair<int32_t, std::string> sizes[] = {
        {0, "None"}, {1, "1B"}, {1023, "1023B"}, {1024, "1K"}, {1023999, "999K"},
        {1024000, "1.0M"}, {1536000, "1.5M"},
        {1280000, "1.2M"}, {1792000, "1.8M"}, {1331199, "1.3M"}, {1075199, "1.0M"}, {1075200, "1.1M"}, {2047999999, "2,000.0M"}, {-5, "-5B"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(SizeTextWith(bytes, ".", ","), text) << bytes;
    EXPECT_EQ(SizeTextWith(1126400000, ",", "."), "1.100,0M");

    // 7322 seconds are 2 * 3600 + 2 * 60 + 2. The hours appear only from 3600 on, the minutes even
    // when they are zero.
    const std::pair<int32_t, std::string> durations[] = {
        {0, "0 min 0 sec"}, {59, "0 min 59 sec"}, {61, "1 min 1 sec"},
        {3600, "1 hour 0 min 0 sec"}, {7322, "2 hour 2 min 2 sec"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(PathTexts, RemoveEmptyLinesKeepsTheOthersInOrder)
{
    TStringList lines;
    // SetText gives six lines here; the last holds one blank, which does not count as empty and
    // stays.
    lines.SetText("\r\na\r\n\r\n\r\nb\r\n ");
    RemoveEmptyLines(lines);
    EXPECT_EQ(lines.Text(), "a\r\nb\r\n \r\n");
}

TEST(Folders, DrivesExistWithoutTouchingTheDisk)
{
    EXPECT_TRUE(FolderExists("Q:"));
    EXPECT_TRUE(FolderExists("Q:\\"));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_FALSE(FolderExists("Q"));
    EXPECT_FALSE(FolderExists("Q:x"));
}

TEST(Folders, ForceFoldersCreatesParentsFirstAndRecordsThem)
{
    TTempFolder temp;
    const std::string a = temp.File("A");
    ASSERT_TRUE(CreateFolder(a));
    // Only folders the call itself makes are recorded, parent first: A exists already and is not
    // listed.
    TStringList created;
    ASSERT_TRUE(ForceFolders(a + "\\B\\C\\", &created));
    EXPECT_EQ(created.Text(), a + "\\B\r\n" + a + "\\B\\C\r\n");
    EXPECT_TRUE(FolderExists(a + "\\B\\C"));

    TStringList again;
    EXPECT_TRUE(ForceFolders(a + "\\B\\C", &again));
    EXPECT_EQ(again.Count(), 0);
    EXPECT_FALSE(ForceFolders("", &again));
    EXPECT_TRUE(ForceFolders(a + "\\D", nullptr));

    // A file in the way.
    ASSERT_TRUE(WriteFileText(a + "\\file", "x"));
    TStringList blocked;
    EXPECT_FALSE(ForceFolders(a + "\\file\\F", &blocked));
    EXPECT_EQ(blocked.Count(), 0);
}

TEST(TempNames, CountPastExistingFiles)
{
    TTempFolder temp;
    const std::string folder = temp.Path();
    std::string name;
    ASSERT_TRUE(UniqueTempName(folder, name));
    EXPECT_EQ(name, folder + "\\qx~00000.tmp");
    ASSERT_TRUE(WriteFileText(folder + "\\qx~00000.tmp", ""));
    ASSERT_TRUE(WriteFileText(folder + "\\qx~00001.tmp", ""));
    ASSERT_TRUE(UniqueTempName(folder, name));
    EXPECT_EQ(name, folder + "\\qx~00002.tmp");
    // Each extension counts for itself, so .dll starts at 00000 although two .tmp names are taken.
    ASSERT_TRUE(UniqueTempName(folder + "\\", ".dll", name));
    EXPECT_EQ(name, folder + "\\qx~00000.dll");
    std::string inTemp;
    ASSERT_TRUE(UniqueTempName("", inTemp));
    EXPECT_EQ(inTemp.find(GetTempFolder()), 0u);
    EXPECT_NE(inTemp.find("qx~"), std::string::npos);
    for (const char* tooShort : {"C:", "C"}) {
        EXPECT_FALSE(UniqueTempName(tooShort, name)) << tooShort;
        EXPECT_TRUE(TakeError().Is(TErrorKind::SilentAbort)) << tooShort;
    }
}

TEST(FileCopies, CopyCutsTheDestinationToTheSource)
{
    TTempFolder temp;
    const std::vector<uint8_t> data = PatternBytes(5000);
    const std::string source = temp.File("source"), target = temp.File("target");
    ASSERT_TRUE(WriteFileText(source, std::string(data.begin(), data.end())));
    // Longer than the source on purpose: without cutting, 4000 of the x bytes would stay behind
    // the 5000 copied ones.
    ASSERT_TRUE(WriteFileText(target, std::string(9000, 'x')));
    // Clears what earlier calls may have left, since the check on LastError further down must see
    // the copies alone.
    DiscardError();
    EXPECT_EQ(CopyFileData(source, target), 5000);
    EXPECT_EQ(ReadFileText(target), std::string(data.begin(), data.end()));
    EXPECT_EQ(CopyFileData(source, temp.File("new")), 5000);
    EXPECT_EQ(CopyFileData(temp.File("missing"), target), 0);
    EXPECT_EQ(CopyFileData(source, temp.File("no\\such\\folder")), 0);
    EXPECT_TRUE(LastError().Message.empty()) << "a failed copy leaves no error behind: " << LastError().Message;
    ASSERT_TRUE(WriteTextFile("text", target));
    EXPECT_EQ(ReadFileText(target), "text");
    EXPECT_FALSE(WriteTextFile("text", temp.File("no\\such\\folder")));
    EXPECT_TRUE(TakeError().Is(TErrorKind::OSError));
}

TEST(IniSections, ReplacingMovesTheSectionToTheEnd)
{
    TStringList lines;
    lines.Add("x=9");
    lines.Add("y=8");
    // The section is found ignoring case, its old lines go, and the new header takes the caller's
    // spelling.
    EXPECT_EQ(ReplaceIniSection("[One]\r\na=1\r\n\r\n[Two]\r\nb=2\r\n[Three]\r\nc=3\r\n", "two", lines),
              "[One]\r\na=1\r\n\r\n[Three]\r\nc=3\r\n[two]\r\nx=9\r\ny=8\r\n");
    EXPECT_EQ(ReplaceIniSection("", "S", lines), "[S]\r\nx=9\r\ny=8\r\n");
}

}  // namespace
