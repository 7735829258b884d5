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

TEST(StringList, IndexOutsideTheListRaises)
{
    TStringList list;
    list.SetText("zero\r\none");
    EXPECT_EQ(list[1], "one");
    try {
        (void)list[2];
        FAIL() << "no error";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (2)");
    }
    EXPECT_THROW((void)list[-1], EListError);
    EXPECT_THROW(list.Delete(5), EListError);
}

TEST(StringList, EditsAndFindsLinesIgnoringCase)
{
    TStringList list;
    list.Add("Beta");
    list.Insert(0, "Alpha");
    list.Insert(2, "Gamma");
    EXPECT_EQ(list.Text(), "Alpha\r\nBeta\r\nGamma\r\n");
    EXPECT_EQ(list.IndexOf("gAmMa"), 2);
    EXPECT_EQ(list.IndexOf("Delta"), -1);
    list.Delete(1);
    EXPECT_EQ(list.Text(), "Alpha\r\nGamma\r\n");
}

}  // namespace
