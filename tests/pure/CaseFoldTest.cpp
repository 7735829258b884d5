// File names compared as Windows compares them: one upper-case unit for each UTF-16 unit,
// never two (ß stays ß), over the letters of every code page's script.
#include <gtest/gtest.h>

#include <cstdint>

#include "rtl/CaseFold.h"

namespace {

TEST(CaseFold, EachUnitTakesTheUpperCaseTheFileSystemGivesIt)
{
    const struct {
        const char* what;
        char16_t unit, upper;
    } cases[] = {
        {"ASCII", u'a', u'A'},
        {"ASCII capital", u'Z', u'Z'},
        {"digit", u'7', u'7'},
        {"backslash", u'\\', u'\\'},
        {"a umlaut", u'\u00E4', u'\u00C4'},
        {"A umlaut", u'\u00C4', u'\u00C4'},
        {"y diaeresis, whose capital lies outside Latin-1", u'\u00FF', u'\u0178'},
        {"sharp s, whose upper case is two letters", u'\u00DF', u'\u00DF'},
        {"capital sharp s", u'\u1E9E', u'\u1E9E'},
        {"alpha with ypogegrammeni, whose full upper case is two letters", u'\u1FB3', u'\u1FBC'},
        {"omega with psili and ypogegrammeni", u'\u1FA0', u'\u1FA8'},
        {"Latin Extended-A pair", u'\u0101', u'\u0100'},
        {"Latin Extended-A capital", u'\u0100', u'\u0100'},
        {"dz with caron, title case", u'\u01C5', u'\u01C4'},
        {"dz with caron, small", u'\u01C6', u'\u01C4'},
        {"Cyrillic zhe", u'\u0436', u'\u0416'},
        {"Cyrillic io", u'\u0451', u'\u0401'},
        {"Greek sigma", u'\u03C3', u'\u03A3'},
        {"Greek final sigma", u'\u03C2', u'\u03A3'},
        {"Greek capital sigma", u'\u03A3', u'\u03A3'},
        {"Armenian ayb", u'\u0561', u'\u0531'},
        {"Georgian Nuskhuri an", u'\u2D00', u'\u10A0'},
        {"Georgian Mkhedruli an, which the system does not map", u'\u10D0', u'\u10D0'},
        {"full-width a", u'\uFF41', u'\uFF21'},
        {"a high surrogate", u'\xD801', u'\xD801'},
        {"a low surrogate", u'\xDC28', u'\xDC28'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(FileNameUpper(c.unit)), static_cast<uint32_t>(c.upper)) << c.what;
}

TEST(CaseFold, NamesAreOneWhenTheirKeysAreEqual)
{
    const struct {
        std::u16string a, b;
        bool one;
    } cases[] = {
        {u"readme.txt", u"README.TXT", true},
        {u"\u00C4.txt", u"\u00E4.txt", true},
        {u"\u0416.txt", u"\u0436.txt", true},
        {u"\u03C3\u03C2", u"\u03A3\u03A3", true},
        {u"stra\u00DFe", u"STRA\u00DFE", true},
        {u"stra\u00DFe", u"STRASSE", false},  // two names on Windows
        {u"\u01C5", u"\u01C6", true},
        {u"a.txt", u"a.txt ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameKey(c.a) == FileNameKey(c.b), c.one) << static_cast<int>(&c - cases);
}

// An upper-case unit is its own upper case, and no unit becomes half of a surrogate pair:
// a mapping into another unit's place would fold names the file system keeps apart.
TEST(CaseFold, TheUpperCaseOfAnUpperCaseUnitIsItself)
{
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const char16_t upper = FileNameUpper(static_cast<char16_t>(unit));
        EXPECT_EQ(FileNameUpper(upper), upper) << std::hex << unit;
        EXPECT_TRUE(upper == unit || upper < 0xD800 || upper >= 0xE000) << std::hex << unit;
    }
}

}  // namespace
