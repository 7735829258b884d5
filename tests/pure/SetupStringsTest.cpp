#include <gtest/gtest.h>

#include "setup/ybStrings.h"

namespace {

TEST(SetupStrings, ProgressPositionsRoundHalfToEven)
{
    // Eight entries: half a step first, then one step per entry.
    const double step = 100.0 / 8;
    std::vector<int> positions{RoundHalfEven(step / 2)};
    for (int i = 0; i < 8; ++i)
        positions.push_back(RoundHalfEven((i + 1) * step));
    EXPECT_EQ(positions, (std::vector<int>{6, 12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(33.4), 33);
}

TEST(SetupStrings, NumberedFoldersTakeOneIntegerAndNothingElse)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Copy%d", "Copy7"},
        {"Copy %03d", "Copy 007"},
        {"%i-%u", "7-%u"},
        {"100%% %d", "100% 7"},
        {"%s%n%x%d", "%s%n%x7"},
        {"%99999999d", "%99999999d"},
        {"no number", "no number"},
        {"%", "%"},
        {"%-4d|", "7   |"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(FormatNumberedFolder(pattern, 7), expected) << pattern;
}

TEST(SetupStrings, EntryNamesMustStayInsideTheirFolder)
{
    for (const char* good : {"file.txt", "sub\\file.txt", "a\\b\\c.dat", "name with blanks.txt", "cons\\x",
                             "..hidden", "com10.txt"})
        EXPECT_TRUE(IsSafeEntryName(good)) << good;
    for (const char* bad : {"", "\\rooted", "/rooted", "C:\\x", "C:x", "..\\x", "a\\..\\..\\x", "a/../x", "a\\.\\x",
                            "a\\\\b", "dir\\", "nul", "NUL.txt", "sub\\com1.log", "lpt9", "a:stream", "x?",
                            "trailing.", "trailing ", "tab\there", "CONIN$"})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

TEST(SetupStrings, TextsForTheUser)
{
    EXPECT_EQ(ExtractionErrorText("C:\\A\\b.txt"),
              "Cannot write to file:\r\n\"C:\\A\\b.txt\"\r\n\r\nPossible reasons:\r\n1. Disk is full or "
              "inaccessible.\r\n2. The file is in use by system or another program.\r\n3. Source data is "
              "corrupted.\r\n\r\nTIP: If disk is accessible and has enough free \r\nspace, try to restart your "
              "machine, then try\r\nagain. If the problem persists, please\r\ncontact the product vendor.");
    // One placeholder after the other: a product name holding "<SetupName>" gets it replaced too.
    EXPECT_EQ(ReplacePlaceholders("<ProductName> by <SetupName>, <ProductName>", "P<SetupName>", "S"),
              "PS by S, PS");
}

}  // namespace
