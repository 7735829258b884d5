// The program's own printf-style formatter: every conversion it takes, checked against the C
// library's formatter on the same arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "rtl/Text.h"

namespace {

template <typename... Args>
std::string CLibrary(const char* format, Args... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

#define EXPECT_LIKE_C(format, ...) EXPECT_EQ(Format(format, __VA_ARGS__), CLibrary(format, __VA_ARGS__)) << format

TEST(TextFormat, IntegersAsTheCLibraryFormatsThem)
{
    for (int value : {0, 7, -7, 42, 100000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        for (const char* format : {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%-.5d", "%8.3d",
                                   "%.0d", "%03d", "%-08d|", "%+05d", "%99d"})
            EXPECT_LIKE_C(format, value);
        for (const char* format : {"%u", "%x", "%X", "%o", "%08X", "%-6u|", "%.2u", "%05u"})
            EXPECT_LIKE_C(format, static_cast<unsigned>(value));
        EXPECT_LIKE_C("%*d|%-*d|", 6, value, 6, value);
        EXPECT_LIKE_C("%.*d", 4, value);
        EXPECT_LIKE_C("%hd %hhd %hu", static_cast<short>(value), static_cast<signed char>(value),
                      static_cast<unsigned short>(value));
    }
    EXPECT_LIKE_C("%ld %lu %lx", LONG_MIN, ULONG_MAX, ULONG_MAX);
    EXPECT_LIKE_C("%lld %llu %llX", LLONG_MIN, ULLONG_MAX, ULLONG_MAX);
    EXPECT_LIKE_C("%zu %jd", SIZE_MAX, INTMAX_MIN);
}

TEST(TextFormat, TextsCharactersAndPercentSigns)
{
    EXPECT_LIKE_C("%s", "plain");
    EXPECT_LIKE_C("[%10s][%-10s][%.3s][%8.2s]", "right", "left", "truncated", "ab");
    EXPECT_LIKE_C("%c%c%3c%-3c|", 'a', 'b', 'c', 'd');
    EXPECT_LIKE_C("100%% of %s", "it");
    EXPECT_LIKE_C("%s %d %s %u", "mixed", -1, "args", 2u);
    EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()), std::string(5000, 'x'));
    EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(TextFormat, UnknownConversionsStayAsWritten)
{
    // Floating point and the rest are not the program's: the text is kept, nothing is read.
    // (Through variables: the compiler would warn about the literals.)
    const char* unknown = "a %q b %d";
    const char* endsInPercent = "ends in %";
    const char* endsInFlags = "ends in %-0";
    EXPECT_EQ(Format(unknown, 5), "a %q b 5");
    EXPECT_EQ(Format(endsInPercent, 0), "ends in %");
    EXPECT_EQ(Format(endsInFlags, 0), "ends in %-0");
}

// Names are measured as the system measures them: in UTF-16 units, a character outside
// the basic plane counting two; a prefix never cuts a character.
TEST(TextUtf16, LengthsAndPrefixesCountWholeCharacters)
{
    struct Case {
        std::string text;
        size_t length;
        size_t prefixOf2;  // bytes of the prefix of two units
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 2},
        {"caf\u00e9", 4, 2},                  // two bytes, one unit
        {"\u00e9\u00e9\u00e9", 3, 4},
        {"\u5b89\u88c5.exe", 6, 6},          // three bytes, one unit
        {"a\U0001F600b", 4, 1},               // four bytes, two units: not cut in half
        {"\U0001F600", 2, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16Length(c.text), c.length) << c.text;
        EXPECT_EQ(Utf16Prefix(c.text, 2), c.text.substr(0, c.prefixOf2)) << c.text;
    }
    EXPECT_EQ(Utf16Prefix("abc", 0), "");
    EXPECT_EQ(Utf16Prefix("abc", 10), "abc");
}

}  // namespace
