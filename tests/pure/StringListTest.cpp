/*
 * Checks how a string list splits text into lines, joins them again, and finds and edits them by
 * index. Splitting accepts several kinds of line break, while joining writes only CR LF, so a
 * round trip keeps the lines but not the original breaks.
 */
#include <gtest/gtest.h>

#include "rtl/Errors.h"
#include "rtl/StringList.h"

namespace {

struct TTextCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(StringList, SplitsTextByTheLineBreakRules)
{
    // CR LF is one break, but LF CR is two, so "a\n\r" gives "a" and an empty line. A break at the
    // end starts no further line, and a NUL ends the text.
    const TTextCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\rthree", {"one", "two", "three"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {std::string("one\r\ntw\0o\r\nthree", 17), {"one", "tw"}},
        {std::string("\0abc", 4), {}},
    };
    for (const TTextCase& c : cases) {
        TStringList list;
        // An earlier line shows that SetText replaces the content instead of adding to it.
        list.Add("previous");
        list.SetText(c.text);
        std::vector<std::string> lines(list.begin(), list.end());
        EXPECT_EQ(lines, c.lines) << "text: " << c.text;
    }
}

TEST(StringList, TextEndsEveryLineWithCrLf)
{
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    list.SetText("a\nb\r\n");
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
    TStringList again;
    again.SetText(list.Text());
    EXPECT_EQ(again.Count(), 2);
}

#ifndef _WIN32
// An index outside the list is a fault of the program itself: it ends at once, saying so.
TEST(StringListDeathTest, AnIndexOutsideTheListEndsTheProgram)
{
    TStringList list;
    list.SetText("zero\r\none");
    EXPECT_EQ(list[1], "one");
    // With two lines, 2 is the first index past the end.
    EXPECT_DEATH((void)list[2], "List index out of bounds \\(2\\)");
    EXPECT_DEATH((void)list[-1], "List index out of bounds \\(-1\\)");
    EXPECT_DEATH(list.Delete(5), "List index out of bounds \\(5\\)");
}
#endif

TEST(StringList, EditsAndFindsLinesIgnoringCase)
{
    TStringList list;
    list.Add("Beta");
    list.Insert(0, "Alpha");
    // Inserting at an index equal to the count appends.
    list.Insert(2, "Gamma");
    EXPECT_EQ(list.Text(), "Alpha\r\nBeta\r\nGamma\r\n");
    EXPECT_EQ(list.IndexOf("gAmMa"), 2);
    EXPECT_EQ(list.IndexOf("Delta"), -1);
    list.Delete(1);
    EXPECT_EQ(list.Text(), "Alpha\r\nGamma\r\n");
}

}  // namespace
