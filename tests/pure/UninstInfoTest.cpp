// The uninstaller's reading of the information file the setup writes, and of files that no
// setup wrote.
#include <gtest/gtest.h>

#include <string>

#include "uninst/qxUninstInfo.h"

namespace {

// What the text holds; a refusal fails the test.
TUninstInfo Parsed(const std::string& text)
{
    TUninstInfo info;
    EXPECT_TRUE(ParseUninstInfo(text, info)) << LastError().Message;
    return info;
}

TEST(UninstInfo, ReadsEverySectionAsTheSetupWritesIt)
{
    const std::string text =
        "[Files]\r\nC:\\App\\a.exe\r\nC:\\App\\odd=name.txt\r\n"
        "[Folders]\r\nC:\\App\r\nC:\\App\\Sub\r\n"
        "[General]\r\nProgramName=My App\r\nAfterUninstall=\"C:\\App Tools\\bye.exe\"\r\nAfterUninstallParamString=-q\r\n"
        "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Firm\\App=*\r\nHKEY_CURRENT_USER\\Software\\Firm=Setting\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Other=\r\n"
        "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My App=*\r\n";
    const TUninstInfo info = Parsed(text);
    EXPECT_EQ(info.ProgramName, "My App");
    EXPECT_EQ(info.AfterUninstall, "C:\\App Tools\\bye.exe");
    EXPECT_EQ(info.AfterUninstallParams, "-q");
    EXPECT_EQ(info.Files, (std::vector<std::string>{"C:\\App\\a.exe", "C:\\App\\odd=name.txt"}));
    EXPECT_EQ(info.Folders, (std::vector<std::string>{"C:\\App", "C:\\App\\Sub"}));
    const std::vector<TIniEntry> registry = {{"HKEY_CURRENT_USER\\Software\\Firm\\App", "*"},
                                             {"HKEY_CURRENT_USER\\Software\\Firm", "Setting"},
                                             {"HKEY_LOCAL_MACHINE\\Software\\Other", ""}};
    EXPECT_EQ(info.Registry, registry);
    ASSERT_EQ(info.UninstallKeys.size(), 1u);
    EXPECT_EQ(info.UninstallKeys[0].second, "*");
    EXPECT_TRUE(info.UnreadLines.empty());
}

TEST(UninstInfo, SectionsInAnyOrderAndCaseAfterASecondInstallation)
{
    // A second installation moves Files and Folders to the end; blanks and comments are allowed.
    const std::string text =
        "; comment\n[general]\nprogramname = Tool \n[registry]\n  HKEY_CURRENT_USER\\Software\\T = * \n\n"
        "[FOLDERS]\nC:\\T\n[files]\nC:\\T\\t.exe\r\n";
    const TUninstInfo info = Parsed(text);
    EXPECT_EQ(info.ProgramName, "Tool");
    EXPECT_EQ(info.Registry, (std::vector<TIniEntry>{{"HKEY_CURRENT_USER\\Software\\T", "*"}}));
    EXPECT_EQ(info.Folders, std::vector<std::string>{"C:\\T"});
    EXPECT_EQ(info.Files, std::vector<std::string>{"C:\\T\\t.exe"});
}

TEST(UninstInfo, LinesThatSayNothingAreReportedNotGuessed)
{
    const std::string text =
        "C:\\before\\any.section\r\n[General]\r\nProgramName=A\r\nProgramName=B\r\n[Registry]\r\nHKEY_CURRENT_USER\\Software\\X\r\n"
        "[Files]\r\nC:\\A\\1\r\n[Files]\r\nC:\\A\\2\r\n[Unknown]\r\nC:\\Elsewhere\r\n";
    const TUninstInfo info = Parsed(text);
    EXPECT_EQ(info.ProgramName, "A");
    EXPECT_TRUE(info.Registry.empty());
    EXPECT_EQ(info.Files, std::vector<std::string>{"C:\\A\\1"});
    ASSERT_EQ(info.UnreadLines.size(), 3u);
    EXPECT_EQ(info.UnreadLines[0], "Line 1 is not read: it stands before the first section");
    EXPECT_EQ(info.UnreadLines[1], "Line 6 is not read: it has no \"=\"");
    EXPECT_NE(info.UnreadLines[2].find("\"Files\" appears a second time"), std::string::npos);
}

// The whole literal, NUL bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

TEST(UninstInfo, TextsThatNoSetupWroteAreRefusedWhole)
{
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "no [General] section"},
        {"no General", "[Files]\r\nC:\\App\\a.exe\r\n", "no [General] section"},
        {"binary", Bytes("[General]\r\nProgramName=A\r\n\x01\x02\0\xff"), "binary data"},
        {"NUL inside a path", Bytes("[General]\r\n[Files]\r\nC:\\a\0b\r\n"), "binary data"},
    };
    for (const auto& c : cases) {
        TUninstInfo info;
        info.ProgramName = "as it was";
        EXPECT_FALSE(ParseUninstInfo(c.text, info)) << c.name << ": accepted";
        const TError error = TakeError();
        EXPECT_TRUE(error.Is(TErrorKind::UninstInfoError)) << c.name << ": " << error.Message;
        EXPECT_NE(error.Message.find(c.message), std::string::npos) << c.name << ": " << error.Message;
        EXPECT_EQ(info.ProgramName, "as it was") << c.name;
    }
}

TEST(UninstInfo, AHundredThousandFilesAreRead)
{
    std::string text = "[General]\r\nProgramName=Big\r\n[Files]\r\n";
    for (int i = 0; i < 100000; ++i)
        text += "C:\\Big\\file" + std::to_string(i) + ".dat\r\n";
    const TUninstInfo info = Parsed(text);
    ASSERT_EQ(info.Files.size(), 100000u);
    EXPECT_EQ(info.Files.back(), "C:\\Big\\file99999.dat");
}

// A stream that hands out at most a few bytes a read, as a slow disk may: line ends split
// between two reads must read as at one go.
class TTrickleStream : public TReadOnlyMemoryStream {
public:
    TTrickleStream(const std::string& text, int32_t most) : TReadOnlyMemoryStream(text.data(), text.size()), most_(most) {}
    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        return TReadOnlyMemoryStream::Read(buffer, count < most_ ? count : most_);
    }

private:
    int32_t most_;
};

TEST(UninstInfo, ReadPieceByPieceAsAtOneGo)
{
    const std::string text =
        "[General]\r\nProgramName=Piece\r\n[Files]\rC:\\P\\a.exe\nC:\\P\\b.exe\r\n\r\nC:\\P\\c.exe\r\n[Registry]\r\n"
        "HKEY_CURRENT_USER\\Software\\P=*\r\nno equals\r\nC:\\P\\last.exe";
    const TUninstInfo whole = Parsed(text);
    EXPECT_EQ(whole.Files, (std::vector<std::string>{"C:\\P\\a.exe", "C:\\P\\b.exe", "C:\\P\\c.exe"}));
    EXPECT_EQ(whole.UnreadLines, (std::vector<std::string>{"Line 10 is not read: it has no \"=\"",
                                                           "Line 11 is not read: it has no \"=\""}));
    for (int32_t most : {1, 2, 3, 7}) {
        TTrickleStream source(text, most);
        TUninstInfo pieces;
        ASSERT_TRUE(ReadUninstInfo(source, pieces)) << LastError().Message;
        EXPECT_EQ(pieces.ProgramName, whole.ProgramName) << most;
        EXPECT_EQ(pieces.Files, whole.Files) << most;
        EXPECT_EQ(pieces.Registry, whole.Registry) << most;
        EXPECT_EQ(pieces.UnreadLines, whole.UnreadLines) << most;
    }
}

// A stream whose reads fail once the first bytes are handed out, as a file on a lost network
// share does.
class TBrokenStream : public TReadOnlyMemoryStream {
public:
    TBrokenStream(const std::string& text, int32_t good) : TReadOnlyMemoryStream(text.data(), text.size()), good_(good) {}
    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        if (good_ == 0)
            return Raise(TErrorKind::OSError, "Cannot read the file (64: The network name is gone.)", 64);
        const TResult<int32_t> got = TReadOnlyMemoryStream::Read(buffer, count < good_ ? count : good_);
        good_ -= *got;
        return got;
    }

private:
    int32_t good_;
};

TEST(UninstInfo, AReadThatFailsRefusesTheFileWithTheStreamsError)
{
    // The part read so far would be a file of its own: it must not be taken for the whole.
    const std::string text = "[General]\r\nProgramName=Cut\r\n[Files]\r\nC:\\Cut\\a.exe\r\nC:\\Cut\\b.exe\r\n";
    for (int32_t good : {0, 12, 40}) {
        TBrokenStream source(text, good);
        TUninstInfo info;
        EXPECT_FALSE(ReadUninstInfo(source, info)) << good;
        const TError error = TakeError();
        EXPECT_TRUE(error.Is(TErrorKind::OSError)) << good;
        EXPECT_EQ(error.Code, 64u) << good;
        EXPECT_EQ(error.Message, "Cannot read the file (64: The network name is gone.)") << good;
        EXPECT_TRUE(info.Files.empty()) << good;
    }
}

TEST(UninstInfo, ALineBeyondTheLongestKeptIsReportedAndTheNextOnesRead)
{
    // However long a line, the reader holds no more of it than the longest line it keeps.
    const std::string text = "[General]\r\nProgramName=Long\r\n[Files]\r\nC:\\" + std::string(5000000, 'x') +
                             "\r\nC:\\Long\\a.exe\r\nC:\\" + std::string(kMaxUninstInfoLine - 3, 'y') + "\r\n";
    const TUninstInfo info = Parsed(text);
    ASSERT_EQ(info.Files.size(), 2u);
    EXPECT_EQ(info.Files[0], "C:\\Long\\a.exe");
    EXPECT_EQ(info.Files[1].size(), kMaxUninstInfoLine);
    EXPECT_EQ(info.UnreadLines,
              (std::vector<std::string>{"Line 4 is not read: it is longer than " + std::to_string(kMaxUninstInfoLine) +
                                        " characters"}));
}

// UTF-16 little-endian bytes of a UTF-16 text, after the byte-order mark.
std::string Utf16File(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Latin-1 to UTF-8: code page 1252 for the characters the test uses.
std::string Latin1(const std::string& bytes)
{
    std::string text;
    for (const unsigned char b : bytes) {
        if (b >= 0x80)
            text += static_cast<char>(0xC0 | b >> 6);
        text += static_cast<char>(b >= 0x80 ? 0x80 | (b & 0x3F) : b);
    }
    return text;
}

// A file in UTF-16 comes as UTF-8, whole, wherever the pieces it is read in cut it; any other
// file's lines go through the decoder of the code page.
TEST(UninstInfo, UnicodeFilesAreReadAsUtf16AndOthersThroughTheDecoder)
{
    // Long enough that the reader takes it in several pieces; the Cyrillic folder, the Chinese
    // file and the character beyond the basic plane (two units) fall on every cut somewhere.
    std::u16string text = u"[General]\r\nProgramName=\u0423\u0441\u0442\r\n[Files]\r\n";
    std::vector<std::string> expected;
    for (int i = 0; text.size() < 60000; ++i) {
        text += u"C:\\\u0423\u0441\u0442\\\u5b89\U0001F600" + std::u16string(i % 7, u'x') + u".txt\r\n";
        expected.push_back("C:\\\u0423\u0441\u0442\\\u5b89\U0001F600" + std::string(static_cast<size_t>(i % 7), 'x') + ".txt");
    }
    TUninstInfo info;
    ASSERT_TRUE(ParseUninstInfo(Utf16File(text), info, Latin1)) << LastError().Message;
    EXPECT_EQ(info.ProgramName, "\u0423\u0441\u0442");
    EXPECT_EQ(info.Files, expected);

    ASSERT_TRUE(ParseUninstInfo("[General]\r\nProgramName=caf\xE9\r\n", info, Latin1));
    EXPECT_EQ(info.ProgramName, "caf\u00e9");

    // Zero bytes in UTF-16 are characters, not binary data; a zero character is.
    EXPECT_FALSE(ParseUninstInfo(Utf16File(std::u16string(u"[General]\r\nA=\0\r\n", 16)), info));
    EXPECT_TRUE(TakeError().Is(TErrorKind::UninstInfoError));
}

TEST(Utf16Text, PairsBecomeOneCharacterAndLoneHalvesTheReplacement)
{
    EXPECT_EQ(Utf16LeToUtf8(std::string("A\0\x23\x04\xAC\x20", 6)), "A\u0423\u20ac");
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "\U0001F600");
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8" "A\0", 4)), "\ufffdA");
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x00\xDE" "A", 3)), "\ufffd") << "and an odd last byte dropped";
}

}  // namespace
