/*
 * Checks the rules for text that setup works with: rounding of progress, the number in a folder
 * pattern, names of entries and products, and two texts shown to the user. The name checks return
 * the reason for a refusal, and an empty reason means the name is accepted. Tables pair a refused
 * name with a part of that reason, so the wording around it may vary.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "install/NameRules.h"
#include "install/qxUtils.h"
#include "setup/ybStrings.h"

namespace {

TEST(SetupStrings, ProgressPositionsRoundHalfToEven)
{
    // Eight entries: half a step first, then one step per entry.
    const double step = 100.0 / 8;
    // One step is 12.5, so the half step of 6.25 gives 6.
    std::vector<int> positions{RoundHalfEven(step / 2)};
    // Every other position falls on a half and goes to the even neighbour: 12.5 gives 12, but 37.5
    // gives 38. Plain rounding up would give 13.
    for (int i = 0; i < 8; ++i)
        positions.push_back(RoundHalfEven((i + 1) * step));
    EXPECT_EQ(positions, (std::vector<int>{6, 12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(33.4), 33);
}

TEST(SetupStrings, NumberedFoldersTakeOneIntegerAndNothingElse)
{
    // The first integer conversion takes the number and a second one stays as text, so "%i-%u"
    // gives "7-%u". Conversions of other kinds are copied unchanged, since there is no argument
    // for them, and so is one with an excessive width. "%%" becomes a single percent sign.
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
    // Near misses of the refusal rules: device names are followed by a digit from 1 to 9, so com0
    // and com10 are free, and "CON x" is a name of its own. The last one ends in an acute accent,
    // not in a superscript digit. Two leading dots are fine when more follows.
    for (const char* good : {"file.txt", "sub\\file.txt", "a\\b\\c.dat", "name with blanks.txt", "cons\\x",
                             "..hidden", "com10.txt", "com0", "CON x.txt", "nulx.txt", "com\xC2\xB4.txt"})
        EXPECT_TRUE(IsSafeEntryName(good)) << good;
    // Names are UTF-8; their length is counted as the system counts it.
    std::string cyrillic;
    // 255 characters, though 510 bytes.
    for (int i = 0; i < 255; ++i)
        cyrillic += "\xD0\x96";  // Ж
    // The limit holds for each part of the path: with "sub\" in front the whole is 259 characters
    // long and still accepted.
    EXPECT_TRUE(IsSafeEntryName("sub\\" + cyrillic));
    EXPECT_FALSE(IsSafeEntryName(cyrillic + "\xD0\x96"));
    // Each refused name with the words that say why.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "it is empty"},
        {"\\rooted", "root of a drive"},
        {"/rooted", "root of a drive"},
        {"C:\\x", "\"C:\" holds a character that file names cannot have"},
        {"C:x", "holds a character"},
        {"a:stream", "holds a character"},
        {"x?", "holds a character"},
        {"tab\there", "holds a character"},
        {"..\\x", "steps out of its folder with \"..\""},
        {"a\\..\\..\\x", "\"..\""},
        {"a/../x", "\"..\""},
        {"a\\.\\x", "\".\""},
        {"a\\\\b", "empty folder name"},
        {"dir\\", "empty folder name"},
        {"trailing.", "ends in a dot or a blank"},
        {"trailing ", "ends in a dot or a blank"},
        // Devices, as the system recognises them.
        {"nul", "\"nul\" is the device NUL"},
        {"NUL.txt", "is the device NUL"},
        {"sub\\com1.log", "is the device COM1"},
        {"lpt9", "is the device LPT9"},
        {"CONIN$", "is the device CONIN$"},
        {"conout$.log", "is the device CONOUT$"},
        {"CON .txt", "\"CON .txt\" is the device CON"},
        {"nul  .tar.gz", "is the device NUL"},
        {"COM\xC2\xB9", "is the device COM\xC2\xB9"},  // COM¹
        {"lpt\xC2\xB2.txt", "is the device LPT\xC2\xB2"},
        {"LPT\xC2\xB3", "is the device LPT\xC2\xB3"},
        {"x\\aux.h", "is the device AUX"},
        {"sub\\" + std::string(256, 'a'), "is 256 characters long; a file or folder name has at most 255"},
    };
    // Both functions must agree: a name that IsSafeEntryName refuses also has a reason from
    // EntryNameRefusal.
    for (const auto& [name, reason] : bad) {
        EXPECT_FALSE(IsSafeEntryName(name)) << name;
        EXPECT_NE(EntryNameRefusal(name).find(reason), std::string::npos) << name << ": " << EntryNameRefusal(name);
    }
}

// A product name follows the rules for a single file name, with a limit of its own and no
// separators. The separator is reported first: "..\..\x" is refused for its backslash, not for
// stepping out of its folder.
TEST(SetupStrings, AProductNameIsOnePlainName)
{
    std::string cyrillic;
    // Exactly at the limit in characters and at twice the limit in bytes; one more letter below
    // tips it over.
    for (size_t i = 0; i < kLongestProductName; ++i)
        cyrillic += "\xD0\x96";  // Ж, counted as one character
    for (const std::string& good : {std::string("Demo Product 2.0"), std::string("caf\xC3\xA9 (x86)"),
                                    std::string(kLongestProductName, 'a'), cyrillic})
        EXPECT_EQ(ProductNameRefusal(good), "") << good;
    const std::pair<std::string, const char*> bad[] = {
        {"", "it is empty"},
        {"..\\..\\x", "holds a \"\\\" or \"/\""},
        {"A\\B", "holds a \"\\\" or \"/\""},
        {"A/B", "holds a \"\\\" or \"/\""},
        {"..", "steps out of its folder"},
        {"CON", "is the device CON"},
        {"nul.txt", "is the device NUL"},
        {"Product.", "ends in a dot or a blank"},
        {"Product ", "ends in a dot or a blank"},
        {"Pro:duct", "holds a character that file names cannot have"},
        {"Pro\tduct", "holds a character that file names cannot have"},
        {std::string(kLongestProductName + 1, 'a'), "longer than 200 characters"},
        {cyrillic + "\xD0\x96", "longer than 200 characters"},
    };
    for (const auto& [name, reason] : bad)
        EXPECT_NE(ProductNameRefusal(name).find(reason), std::string::npos) << name << ": " << ProductNameRefusal(name);
}

TEST(SetupStrings, TextsForTheUser)
{
    // The whole text is compared, with the path in quotes and the line breaks inside the
    // sentences, so a change of wording has to be made here too.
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
