/*
 * Feeds single lines of an install script to their parsers and compares the parts that come out;
 * no registry, link or file is touched. Most tests walk a table of texts with expected results and
 * name the text in a trace, so a failure shows which row broke. They cover registry lines and
 * their integer and binary data, then shortcut values and names, then the plain section lines with
 * their flags and attribute letters. Rejected input is checked as closely as accepted input.
 */
#include <gtest/gtest.h>

#include "install/qxINFFiles.h"
#include "rtl/Errors.h"

namespace {

using M = TRegistryMarker;
using T = TRegistryDataType;

// In rows with valid set to false the fields after it are fillers that the test does not compare.
struct TRegistryLineCase {
    const char* text;
    bool valid;
    M marker;
    const char* keyPath;
    const char* valueName;
    T type;
    const char* data;
};

// A colon is looked for before the equals sign. "Software\Firm\App=C:\Program Files\App" therefore
// splits at the colon of the drive, finds no equals sign after it and is invalid, while
// "App:=C:\..." gives the empty value name and keeps the path whole. After the name, the first
// equals sign ends the search, so "Weird=a=b" has the data "a=b". A marker with nothing behind it
// is invalid, but an empty key path before an equals sign is accepted.
const TRegistryLineCase kRegistryLines[] = {
    {"Software\\Firm\\App:Version=1.5", true, M::None, "Software\\Firm\\App", "Version", T::String, "1.5"},
    {"Software\\Firm\\App=plain default", true, M::None, "Software\\Firm\\App", "", T::String, "plain default"},
    // A default value holding a colon needs the empty value name.
    {"Software\\Firm\\App:=C:\\Program Files\\App", true, M::None, "Software\\Firm\\App", "", T::String,
     "C:\\Program Files\\App"},
    {"Software\\Firm\\App=C:\\Program Files\\App", false, M::None, "", "", T::String, ""},
    {"Software\\Firm\\App", false, M::None, "", "", T::String, ""},
    {"Software\\Firm\\App:Name", false, M::None, "", "", T::String, ""},
    {"-(uk)Software\\New\\Key:Count=dword:255", true, M::UninstallKey, "Software\\New\\Key", "Count", T::Integer,
     "255"},
    {"-(uv)Software\\Firm : Flags=HEX: 01,a0,FF", true, M::UninstallValue, "Software\\Firm", "Flags", T::Binary,
     "01,a0,FF"},
    {"-(dk)Software\\Old=x", true, M::DeleteKey, "Software\\Old", "", T::String, "x"},
    {"-(dv)Software\\Old:Stale=x", true, M::DeleteValue, "Software\\Old", "Stale", T::String, "x"},
    // Markers are case-sensitive and only one applies.
    {"-(UK)Software\\X=1", true, M::None, "-(UK)Software\\X", "", T::String, "1"},
    {"-(uk)-(dk)Software\\X=1", true, M::UninstallKey, "-(dk)Software\\X", "", T::String, "1"},
    {"Software\\X:Path=<ProgramFilesDir>\\App", true, M::None, "Software\\X", "Path", T::String,
     "<ProgramFilesDir>\\App"},
    {"Software\\X:Weird=a=b", true, M::None, "Software\\X", "Weird", T::String, "a=b"},
    {"Software\\X:Empty=dword:", true, M::None, "Software\\X", "Empty", T::Integer, ""},
    {"=orphan", true, M::None, "", "", T::String, "orphan"},
    {"", false, M::None, "", "", T::String, ""},
    {"-(uk)", false, M::None, "", "", T::String, ""},
};

TEST(InfRegistryLines, ParseMarkersKeysNamesAndTypes)
{
    for (const TRegistryLineCase& c : kRegistryLines) {
        SCOPED_TRACE(c.text);
        TRegistryLine line;
        ASSERT_EQ(ParseRegistryLine(c.text, line), c.valid);
        // A rejected line promises nothing about the contents of the result.
        if (!c.valid)
            continue;
        EXPECT_EQ(line.Marker, c.marker);
        EXPECT_EQ(line.KeyPath, c.keyPath);
        EXPECT_EQ(line.ValueName, c.valueName);
        EXPECT_EQ(line.Type, c.type);
        EXPECT_EQ(line.Data, c.data);
    }
}

// Decimal text must fit a signed 32-bit integer. Hexadecimal text may use all 32 bits and is read
// as two's complement, so $FFFFFFFF gives -1 and $80000000 gives INT32_MIN.
TEST(InfRegistryLines, IntegersAreDecimalOrDollarHexadecimal)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"255", 255},         {"$ff", 255},          {"$FF", 255},         {"-12", -12},
                 {"+7", 7},            {"0", 0},              {"2147483647", INT32_MAX},
                 {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        ASSERT_TRUE(ParseIntegerData(c.text, value)) << LastError().Message;
        EXPECT_EQ(value, c.value);
    }
}

TEST(InfRegistryLines, NonNumbersFailWithTheConversionError)
{
    // The two long numbers lie just outside the range: 2147483648 is INT32_MAX + 1, and $100000000
    // needs a 33rd bit.
    for (const char* text : {"", "ff", "0x10", "12a", "$", "$1G", "2147483648", "$100000000", "1 2", "--1"}) {
        SCOPED_TRACE(text);
        int32_t value = 0;
        ASSERT_FALSE(ParseIntegerData(text, value)) << "accepted";
        const TError error = TakeError();
        EXPECT_TRUE(error.Is(TErrorKind::Error));
        EXPECT_EQ(error.Message, "'" + std::string(text) + "' is not a valid integer value");
    }
}

// Items are hexadecimal without a prefix, parted by commas or blanks. Empty items are skipped, so
// "01, ,02," gives two bytes. Larger items lose their upper bits: 1FF gives FF and 100 gives 00.
TEST(InfRegistryLines, BinaryItemsGiveTheirLowByte)
{
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01,a0,FF", {0x01, 0xA0, 0xFF}},
        {"1 2  3", {1, 2, 3}},
        {"01, ,02,", {1, 2}},
        {"1FF,100", {0xFF, 0x00}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ParseBinaryData(c.text, bytes)) << LastError().Message;
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(InfRegistryLines, BinaryDataIsLimitedAndChecked)
{
    // The trailing comma adds no item, so this text holds exactly the permitted number, and adding
    // "01" goes one over.
    std::string full;
    for (size_t i = 0; i < kMaxBinaryValueSize; ++i)
        full += "7f,";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ParseBinaryData(full, bytes));
    EXPECT_EQ(bytes.size(), kMaxBinaryValueSize);
    EXPECT_TRUE(ParseBinaryData(full + "01", bytes).WasDeclined()) << "too many items are an answer, not an error";

    // Unlike an excess of items, an unreadable item is a failure with an error message, which the
    // test then takes.
    ASSERT_TRUE(ParseBinaryData("01,zz,02", bytes).Failed()) << "accepted zz";
    EXPECT_EQ(TakeError().Message, "'zz' is not a valid integer value");
}

// The part between << and >> is lifted out wherever it stands, and what remains is split at its
// first semicolon into target and icon. "app.exe;C:\a.ico<<-y>>" thus still gives the icon
// C:\a.ico, and "app.exe;a;b" gives the icon "a;b". A >> in front of the << is ordinary text of
// the target.
TEST(InfLinkLines, ArgumentsIconAndTarget)
{
    const struct {
        const char* value;
        const char* target;
        const char* arguments;
        const char* icon;
    } cases[] = {
        {"<ProgramFilesDir>\\App\\app.exe", "<ProgramFilesDir>\\App\\app.exe", "", ""},
        {"<<-open <ThisDir>\\a.txt>>C:\\App\\app.exe;C:\\App\\app.ico", "C:\\App\\app.exe",
         "-open <ThisDir>\\a.txt", "C:\\App\\app.ico"},
        {"C:\\App\\app.exe<<-x>>;C:\\icons.dll", "C:\\App\\app.exe", "-x", "C:\\icons.dll"},
        {"C:\\App\\app.exe;C:\\a.ico<<-y>>", "C:\\App\\app.exe", "-y", "C:\\a.ico"},
        {"C:\\App\\app.exe;a;b", "C:\\App\\app.exe", "", "a;b"},
        {"C:\\App\\app.exe<<>>", "C:\\App\\app.exe", "", ""},
        {"a>>b<<c>>", "a>>b", "c", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TLinkLine link;
        ASSERT_TRUE(ParseLinkValue(c.value, link));
        EXPECT_EQ(link.Target, c.target);
        EXPECT_EQ(link.Arguments, c.arguments);
        EXPECT_EQ(link.IconPath, c.icon);
    }
}

TEST(InfLinkLines, UnclosedArgumentsAreMalformedAndLongIconsAreCut)
{
    TLinkLine link;
    EXPECT_FALSE(ParseLinkValue("C:\\app.exe <<-x", link));
    // Both marks are present here, but no >> follows the <<, so the arguments stay unclosed.
    EXPECT_FALSE(ParseLinkValue("C:\\app.exe >>-x<<", link));
    ASSERT_TRUE(ParseLinkValue("C:\\app.exe;" + std::string(1500, 'i'), link));
    EXPECT_EQ(link.IconPath, std::string(1024, 'i'));
    EXPECT_EQ(link.Target, "C:\\app.exe");
}

// Only the last part of the path counts: the dot in "Firm.Apps\Tool" adds no extension, while the
// ".5" of "Tool 1.5" passes for one and keeps .lnk away.
TEST(InfLinkLines, NamesWithoutExtensionGetLnk)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"My App", "My App.lnk"},
        {"Tool 1.5", "Tool 1.5"},
        {"Firm.Apps\\Tool", "Firm.Apps\\Tool.lnk"},
        {"Apps\\Readme.txt", "Apps\\Readme.txt"},
        {"Already.lnk", "Already.lnk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkFileName(c.name), c.file) << c.name;
}

TEST(InfLinkLines, NamesMustStayInsideTheShellFolder)
{
    // Two dots matter only as a whole path part; inside or at the start of a longer name they are
    // harmless.
    for (const char* name : {"App", "Firm\\App", "Firm\\Sub\\App.lnk", ".\\App", "a..b\\App", "..App"})
        EXPECT_TRUE(IsLinkNameInsideFolder(name)) << name;
    // Rooted and drive paths fail even without dots, and so does "Firm\..", which ends at the
    // shell folder itself. Parts such as ".. " and "..." are refused too, since Windows drops
    // trailing blanks and dots from names.
    for (const char* name : {"", "..\\App", "Firm\\..\\..\\App", "Firm\\..", "\\Windows\\App", "/App",
                             "C:\\App", "C:App", "Firm/../../App", "Firm\\.. \\..\\App", "...\\App"})
        EXPECT_FALSE(IsLinkNameInsideFolder(name)) << name;
}

// An empty result means that the line names nothing, be it a comment, a line starting with the
// equals sign or an empty line.
TEST(InfOtherLines, SectionLineNamesEndAtTheFirstEquals)
{
    EXPECT_EQ(SectionLineName("  C:\\App\\a.dll = 0 "), "C:\\App\\a.dll");
    EXPECT_EQ(SectionLineName("C:\\App\\old.txt"), "C:\\App\\old.txt");
    EXPECT_EQ(SectionLineName("Key:Name=a=b"), "Key:Name");
    EXPECT_EQ(SectionLineName("; a comment=x"), "");
    EXPECT_EQ(SectionLineName("=value"), "");
    EXPECT_EQ(SectionLineName(""), "");
}

// A flag is off only for text that reads as zero, in decimal or with the dollar sign; empty text
// and words count as on. Attribute letters work in either case and any order, and their bits are
// the Windows ones: 1 read-only, 2 hidden, 4 system, 0x20 archive. Unknown letters add no bit.
TEST(InfOtherLines, RegisterFlagAndAttributeLetters)
{
    EXPECT_FALSE(RegisterFlag("0"));
    EXPECT_FALSE(RegisterFlag("$0"));
    for (const char* value : {"1", "", "yes", "2", "-1"})
        EXPECT_TRUE(RegisterFlag(value)) << value;

    EXPECT_EQ(AttributeBits("rh"), 0x1u | 0x2u);
    EXPECT_EQ(AttributeBits("SAHR"), 0x4u | 0x20u | 0x2u | 0x1u);
    EXPECT_EQ(AttributeBits("xyz"), 0u);
    EXPECT_EQ(AttributeBits(""), 0u);
}

}  // namespace
