// The package manifest: what each key sets, and the line-numbered errors of bad manifests.
#include <gtest/gtest.h>

#include <functional>

#include "Manifest.h"
#include "setup/ybTypes.h"

namespace {

// Drives ParseManifest with tables of manifest texts given as strings, so a case needs no manifest
// file of its own. A good text is parsed and handed to the check stored beside it; a bad one must
// raise EManifestError with the expected line and a fragment of the expected message. The last
// test leaves manifests aside and takes dates through ParseDateTime to a day count and back
// through DateTimeText. Cases share no state, so rows can be added or reordered freely.
struct TGoodCase {
    const char* name;
    std::string text;
    // Runs only once the text has parsed. An ASSERT inside it leaves just this function, and the
    // loop goes on to the next case.
    std::function<void(const TManifest&)> check;
};

const TGoodCase kGood[] = {
    {"defaults", "",
     [](const TManifest& m) {
         EXPECT_EQ(m.content.header.Flags, 0);
         EXPECT_EQ(m.content.messages, DefaultMessages());
         EXPECT_TRUE(m.files.empty());
         // -1 stands for no index, because 0 is a valid one: it names the first target folder or
         // file.
         EXPECT_EQ(m.content.header.TempFolderIndex, -1);
         EXPECT_EQ(m.content.header.SetupInfIndex, -1);
     }},
    {"every flag by name, any case, with or without pf",
     "[Setup]\nFlags = RunCommand, defaultfolder NumberedFolder,AskFolder pfDeleteTempFolder RunWithRunner "
     "Uninstall NoFinalMessage Silent Encrypted\nPassword = pw\n",
     [](const TManifest& m) {
         // Commas and spaces both separate flags, and the pf prefix is optional. The Password line
         // is there because Encrypted without one is refused, as kBad shows.
         EXPECT_EQ(m.content.header.Flags, pfRunCommand | pfDefaultFolder | pfNumberedFolder | pfAskFolder |
                                               pfDeleteTempFolder | pfRunWithRunner | pfUninstall |
                                               pfNoFinalMessage | pfSilent | pfEncrypted);
         EXPECT_EQ(m.content.password, "pw");
     }},
    {"the DLLs set their flags",
     "[Setup]\nDialogs = res\\dialogs.dll\nClientDll = hook.dll\n",
     [](const TManifest& m) {
         // The text has no Flags line: naming a DLL is enough to set its flag. The reverse, a flag
         // without its DLL, is an error.
         EXPECT_EQ(m.content.header.Flags, pfCustomDialogs | pfClientDll);
         EXPECT_EQ(m.dialogs.path, "res\\dialogs.dll");
         EXPECT_EQ(m.dialogs.line, 2);
         EXPECT_EQ(m.clientDll.path, "hook.dll");
     }},
    {"every extension field",
     "; comment\n# another\n[setup]\nDefaultFolder = <ProgramFilesDir>\\Demo\nRunCommand = <ThisDir>\\run.exe\n"
     "RunParams = \"  -x ; y  \"\nTempFolderIndex = 1\nSetupInfIndex = 0\nFolderMask = 0x80000001\n"
     "UninstallDir = <WindowsDir>\nUninstallIcon = app.ico,0\nAfterUninstallCommand = after.exe\n"
     "AfterUninstallParams = /q\nSetFileTime = yes\nFileTime = 2024-05-01 12:00:00\n"
     "SelfCopyPath = <ProgramFilesDir>\\<ProductName>\\setup.exe\nSelfCopyRegKey = Software\\<ProductName>\n"
     "[TargetFolders]\n<ProgramFilesDir>\\A\n  C:\\B  \n[EarlierProducts]\n<ProductName> 1.0\n"
     "[Components]\nzlib\n[ComponentInfLines]\n\"[zlib]\"\nFile=zlib.dll\n",
     [](const TManifest& m) {
         const TYBHeaderSL& h = m.content.header;
         EXPECT_EQ(h.DefaultFolder, "<ProgramFilesDir>\\Demo");
         EXPECT_EQ(h.RunCommand, "<ThisDir>\\run.exe");
         // The quotes keep the outer spaces and the semicolon as part of the value. Unquoted text
         // is trimmed, as the C:\B folder below shows.
         EXPECT_EQ(h.RunParams, "  -x ; y  ");
         EXPECT_EQ(h.TempFolderIndex, 1);
         EXPECT_EQ(h.SetupInfIndex, 0);
         // Bit 31 is set, so the value fits only an unsigned 32-bit field. 0x100000000, one past
         // the largest, is refused in kBad.
         EXPECT_EQ(h.FolderMask, 0x80000001u);
         EXPECT_EQ(h.UninstallDir, "<WindowsDir>");
         EXPECT_EQ(h.UninstallIcon, "app.ico,0");
         EXPECT_EQ(h.AfterUninstallCommand, "after.exe");
         EXPECT_EQ(h.AfterUninstallParams, "/q");
         EXPECT_TRUE(h.SetFileTime);
         // Days since 1899-12-30 with the time as a fraction: 2024-05-01 is day 45413, and noon
         // adds 0.5.
         EXPECT_EQ(h.FileTime, 45413.5);
         // No key sets this directly; giving a SelfCopyPath turns it on.
         EXPECT_TRUE(h.SelfCopy);
         EXPECT_EQ(h.SelfCopyPath, "<ProgramFilesDir>\\<ProductName>\\setup.exe");
         EXPECT_EQ(h.SelfCopyRegKey, "Software\\<ProductName>");
         // List sections keep their order, and each entry ends in CRLF even though the manifest's
         // own lines end in LF.
         EXPECT_EQ(h.TargetFolders.Text(), "<ProgramFilesDir>\\A\r\nC:\\B\r\n");
         EXPECT_EQ(h.EarlierProducts.Text(), "<ProductName> 1.0\r\n");
         EXPECT_EQ(h.Components.Text(), "zlib\r\n");
         // Quoted in the manifest so that [zlib] is taken as an entry; bare, it would open a
         // section. The quotes themselves are dropped.
         EXPECT_EQ(h.ComponentInfLines.Text(), "[zlib]\r\nFile=zlib.dll\r\n");
     }},
    {"messages by name and by number",
     "[Messages]\r\nSetupName = Demo Setup\r\nline7 = seven\r\nLicense = a\\nb\r\nLine3 = \r\n"
     "NumberedFolder = Copy (%02d)\r\n",
     [](const TManifest& m) {
         EXPECT_EQ(m.content.messages[msgSetupName], "Demo Setup");
         // The number in a LineN key is the index into messages, counted from 0, and the key's
         // case does not matter.
         EXPECT_EQ(m.content.messages[7], "seven");
         // The backslash and the n stay two characters; parsing does not turn them into a line
         // break.
         EXPECT_EQ(m.content.messages[msgLicense], "a\\nb");
         // An empty value replaces the default with an empty text. Only a message that is not
         // mentioned keeps its default, as msgProductName does below.
         EXPECT_EQ(m.content.messages[msgWelcomeText], "");
         EXPECT_EQ(m.content.messages[msgNumberedFolder], "Copy (%02d)");
         EXPECT_EQ(m.content.messages[msgProductName], DefaultMessages()[msgProductName]);
         EXPECT_EQ(m.content.messages.size(), size_t(msgLineCount));
     }},
    {"file lines",
     "[Setup]\nCompressionLevel = 9\n[TargetFolders]\nC:\\T\n[Files]\nfiles\\a.txt\nDocs\\b.txt = src/b.txt, folder=0\n"
     "c.bin = c.bin, compress=no\nd.bin = d.bin, level=1\nAssets = art\\\n. = all/\n",
     [](const TManifest& m) {
         // Must stop the check on a mismatch, since the lines below index up to files[5].
         ASSERT_EQ(m.files.size(), 6u);
         EXPECT_EQ(m.files[0].source, "files\\a.txt");
         // A line without an equals sign names only the source, and the target becomes its last
         // path component.
         EXPECT_EQ(m.files[0].target, "a.txt");
         // Taken from CompressionLevel in [Setup]. File lines pick up such defaults, which is why
         // a [Setup] after [Files] is refused in kBad.
         EXPECT_EQ(m.files[0].level, 9);
         EXPECT_TRUE(m.files[0].compress);
         EXPECT_EQ(m.files[0].folderIndex, -1);
         EXPECT_EQ(m.files[0].line, 6);
         EXPECT_EQ(m.files[1].target, "Docs\\b.txt");
         // Forward slashes in a source become backslashes.
         EXPECT_EQ(m.files[1].source, "src\\b.txt");
         EXPECT_EQ(m.files[1].folderIndex, 0);
         EXPECT_FALSE(m.files[2].compress);
         EXPECT_EQ(m.files[3].level, 1);
         // The trailing separator of the source marks a whole folder, whether it is written as a
         // backslash or a slash.
         EXPECT_TRUE(m.files[4].folder);
         EXPECT_EQ(m.files[4].target, "Assets");
         EXPECT_TRUE(m.files[5].folder);
         // A target of "." means the target folder itself and is kept as an empty name.
         EXPECT_EQ(m.files[5].target, "");
         EXPECT_EQ(m.files[5].source, "all\\");
     }},
    {"package-wide compression off, then on for one file",
     "[Setup]\nCompress = no\n[Files]\na = a\nb = b, level=6\n",
     [](const TManifest& m) {
         EXPECT_FALSE(m.files[0].compress);
         // Giving a level switches compression on for that file, overriding the package-wide no.
         EXPECT_TRUE(m.files[1].compress);
     }},
    {"SetupInf by name waits for the files",
     "\xEF\xBB\xBF[Setup]\nSetupInf = setup.inf\n[Files]\nsetup.inf = setup.inf\n",
     [](const TManifest& m) {
         // The name is kept with its line because [Files] comes later in the text. The byte order
         // mark at the start must be skipped, or the first line would not read as [Setup].
         EXPECT_EQ(m.setupInfName, "setup.inf");
         EXPECT_EQ(m.setupInfLine, 2);
     }},
    {"texts in UTF-8 go into the package in its code page; bytes that are not UTF-8 are its already",
     "[Setup]\nDefaultFolder = C:\\Caf\xC3\xA9\nRunCommand = na\xEFve.exe\nPassword = pr\xC3\xBC" "f\n"
     "SetupInf = r\xC3\xA9sum\xC3\xA9.inf\n[TargetFolders]\nC:\\M\xC3\xBCller\n[Components]\n\xC3\x9C" "ber\n"
     "[Messages]\nProductName = Euro\xE2\x82\xAC\n[Files]\nr\xC3\xA9sum\xC3\xA9.inf = a.inf\n",
     [](const TManifest& m) {
         EXPECT_EQ(m.content.header.DefaultFolder, "C:\\Caf\xE9");
         // EF followed by v is not valid UTF-8, so the byte is kept as it is. The choice is not
         // made for the whole text: the line above it is converted.
         EXPECT_EQ(m.content.header.RunCommand, "na\xEFve.exe");
         // The literal is split because f is a hex digit and would otherwise be read as part of
         // the escape.
         EXPECT_EQ(m.content.password, "pr\xFC" "f");
         EXPECT_EQ(m.setupInfName, "r\xE9sum\xE9.inf");
         EXPECT_EQ(m.content.header.TargetFolders.Text(), "C:\\M\xFCller\r\n");
         EXPECT_EQ(m.content.header.Components.Text(), "\xDC" "ber\r\n");
         // Three UTF-8 bytes become one: the euro sign is 0x80 in code page 1252.
         EXPECT_EQ(m.content.messages[msgProductName], "Euro\x80");
         EXPECT_EQ(m.files[0].target, "r\xE9sum\xE9.inf");
         EXPECT_EQ(m.files[0].source, "a.inf");
     }},
};

TEST(PackerManifest, GoodManifestsSetTheirFields)
{
    for (const TGoodCase& c : kGood) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TManifest> manifest;
        try {
            manifest = ParseManifest(c.text, "m.ini");
        } catch (const EManifestError& error) {
            // FAIL returns from the whole test, so the cases after this one are not run; manifest
            // would be null at the check.
            FAIL() << error.what();
        }
        c.check(*manifest);
    }
}

// The text is a std::string rather than a pointer so that it can hold a NUL, and message is only a
// fragment of the full error.
struct TBadCase {
    std::string text;
    int line;
    const char* message;
};

// Where a rule has a limit, the case often sits just past it: 129 password bytes where 128 fit,
// level 10 or 11, a 33-bit mask. A repeated section or key is reported on its second appearance,
// with the first line in the message. The last case passes an explicit length, sizeof less the
// closing NUL, because a plain literal would end at the NUL it is meant to carry.
const TBadCase kBad[] = {
    {"Flags = Silent\n", 1, "outside of any section"},
    {"[Setup]\n[Extras]\n", 2, "unknown section [Extras]"},
    {"[Setup]\n[Setup\n", 2, "must end with ]"},
    {"[Setup]\n\n[setup]\n", 3, "appears twice (first on line 1)"},
    {"[Setup]\nColour = blue\n", 2, "unknown key \"Colour\""},
    {"[Setup]\nno equals sign\n", 2, "expected key = value"},
    {"[Setup]\n = value\n", 2, "key name is missing"},
    {"[Setup]\nRunCommand=a\nruncommand=b\n", 3, "set twice (first on line 2)"},
    {"[Setup]\nFlags = Silent, Loud\n", 2, "unknown flag \"Loud\""},
    {"[Setup]\nFlags = Encrypted\n", 2, "Encrypted needs a Password"},
    {"[Setup]\nFlags = CustomDialogs\n", 2, "CustomDialogs needs a Dialogs DLL"},
    {"[Setup]\nFlags = ClientDll\n", 2, "ClientDll needs a ClientDll DLL"},
    {"[Setup]\nTempFolderIndex = 0\n", 2, "TempFolderIndex 0 names no target folder"},
    {"[Setup]\nTempFolderIndex = -2\n", 2, "out of range"},
    {"[Setup]\nTempFolderIndex = 1x\n", 2, "not a number"},
    {"[Setup]\nFolderMask = 0x100000000\n", 2, "out of range"},
    {"[Setup]\nCompressionLevel = 10\n", 2, "out of range"},
    {"[Setup]\nCompress = maybe\n", 2, "not yes or no"},
    {"[Setup]\nSetFileTime = yes\n", 2, "SetFileTime needs a FileTime"},
    {"[Setup]\nFileTime = 2024-02-30\n", 2, "not a date-time"},
    {"[Setup]\nFileTime = yesterday\n", 2, "not a date-time"},
    {"[Setup]\nSelfCopyRegKey = Software\\X\n", 2, "SelfCopyRegKey needs a SelfCopyPath"},
    {"[Setup]\nPassword = " + std::string(129, 'p') + "\n", 2, "at most 128 fit"},
    {"[Setup]\nDialogs =\n", 2, "file name is missing"},
    {"[Setup]\nSetupInf = a\nSetupInfIndex = 0\n", 3, "not both"},
    {"[Setup]\nDefaultFolder = " + std::string(70000, 'x') + "\n", 2, "at most 65535 fit"},
    {"[Messages]\nGreeting = hi\n", 2, "unknown message \"Greeting\""},
    {"[Messages]\nLine22 = x\n", 2, "unknown message"},
    {"[Messages]\nNumberedFolder = Copy\n", 2, "exactly one integer conversion"},
    {"[Messages]\nNumberedFolder = Copy %s\n", 2, "one integer conversion"},
    {"[Messages]\nNumberedFolder = %d of %d\n", 2, "exactly one integer conversion"},
    {"[Messages]\nNumberedFolder = 100%\n", 2, "one integer conversion"},
    {"[Files]\n = \n", 2, "source file is missing"},
    {"[Files]\n..\\up.txt = a.txt\n", 2, "not a name inside the target folder"},
    {"[Files]\nC:\\abs.txt = a.txt\n", 2, "not a name inside the target folder"},
    {"[Files]\n\\rooted.txt = a.txt\n", 2, "not a name inside the target folder"},
    {"[Files]\nsub\\..\\..\\x = a.txt\n", 2, "not a name inside the target folder"},
    {"[Files]\nnul.txt = a.txt\n", 2, "not a name inside the target folder"},
    {"[Files]\na.txt = a.txt, folder=0\n", 2, "folder=0 names no target folder"},
    {"[Files]\na.txt = a.txt, fast\n", 2, "needs a value"},
    {"[Files]\na.txt = a.txt, speed=1\n", 2, "unknown file option \"speed\""},
    {"[Files]\na.txt = a.txt, level=11\n", 2, "out of range"},
    {"[Files]\nx\\..\\ = dir\\\n", 2, "not a name inside the target folder"},
    {"[Files]\n[Setup]\nCompress = no\n", 3, "must come before [Files]"},
    {"[Messages]\nProductName = \xD0\x96\xD1\x83\xD0\xBA\n", 2, "\"\xD0\x96\" (U+0416), which code page 1252 cannot hold"},
    {"[Files]\n\xD0\x96.txt = a.txt\n", 2, "(U+0416), which code page 1252 cannot hold"},
    {std::string("[Setup]\nRunCommand = a\0b\n", sizeof "[Setup]\nRunCommand = a\0b\n" - 1), 2, "NUL"},
};

TEST(PackerManifest, BadManifestsNameTheLineAndTheProblem)
{
    for (const TBadCase& c : kBad) {
        // Cut to 80 characters because one case holds a value of 70000.
        SCOPED_TRACE(c.text.substr(0, 80));
        try {
            ParseManifest(c.text, "bad.ini");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const EManifestError& error) {
            EXPECT_EQ(error.Line(), c.line);
            const std::string message = error.what();
            // rfind with position 0 can match only at the start, so this tests the prefix, for
            // example "bad.ini(2): ".
            EXPECT_EQ(message.rfind("bad.ini(" + std::to_string(c.line) + "): ", 0), 0u) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

TEST(PackerManifest, DateTimesCountDaysSinceTheEndOf1899)
{
    const struct {
        const char* text;
        // Whole days from 1899-12-30 plus the fraction of the day: 1900-01-01 12:00 is two days
        // and a half, 2.5. Earlier dates are negative.
        double value;
    } cases[] = {
        {"1899-12-30", 0.0},         {"1900-01-01 12:00", 2.5},  {"2024-05-01 12:00:00", 45413.5},
        {"2000-02-29T06:00", 36585.25}, {"1601-01-01", -109205.0}, {"9999-12-31 23:59:59", 2958465.0 + 86399 / 86400.0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a parser that returned true without storing a result would be
        // caught, even where 0.0 is expected.
        double value = -1;
        ASSERT_TRUE(ParseDateTime(c.text, value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        std::string expected = c.text;
        // Ten characters are a date alone. Adding the time makes it 19 long, so the next test, for
        // a time without seconds, does not apply as well.
        if (expected.size() == 10)
            expected += " 00:00:00";
        if (expected.size() == 16)
            expected += ":00";
        // Index 10 separates date and time; a T there is accepted on reading but written back as a
        // space.
        expected[10] = ' ';
        // 86399/86400 has no exact binary form, so the text must be rounded to the second; cutting
        // it off could print 23:59:58.
        EXPECT_EQ(DateTimeText(value), expected);
    }
    // These include values just outside a range, such as hour 24, minute 60 and the year before
    // 1601, a leap day in a common year, unpadded fields and stray characters.
    for (const char* bad : {"", "2024-13-01", "2023-02-29", "2024-05-01 24:00", "2024-05-01 12:60", "1600-12-31",
                            "2024-5-1", "2024-05-01 12:00:00x", "2024-05-01x12:00", "2024-05-01 12:00:61"}) {
        double value = 0;
        EXPECT_FALSE(ParseDateTime(bad, value)) << bad;
    }
}

}  // namespace
