/*
 * Runs INF texts through TSetupInfFile against the real registry, shell folders and files, and
 * reads the effects back with separate helpers. The InfTest fixture fills a test's own key names
 * into the text, writes it to a temporary file and has it processed. A run ends in one of three
 * ways: applied to its end (an empty string), stopped at a line (the reason as a string, kept in
 * stop_), or failed (an error fetched with TakeError). Several tests put a [Delete Files] section
 * after the offending line: its victim file survives only if processing really stopped. What an
 * uninstall would have to undo collects in recorder_.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "install/qxUtils.h"
#include "install/win/qxINFFiles.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "win/InfTestSupport.h"

namespace {

// The data of a REG_SZ value as the registry stores it, with the terminating zero: "m" becomes two
// bytes, an empty text one.
std::vector<uint8_t> Sz(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The data of a REG_DWORD value, lowest byte first: 255 becomes FF 00 00 00.
std::vector<uint8_t> Dword(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

std::string WindowsFolder()
{
    char buffer[MAX_PATH];
    // GetWindowsDirectoryA returns the length without the terminating zero, which is the length
    // the string needs; a failed call returns 0 and gives an empty string.
    return std::string(buffer, GetWindowsDirectoryA(buffer, sizeof buffer));
}

// An INF file in a folder of its own, registry keys of its own under the three roots, and
// a processor that records for uninstall.
class InfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        // inf_ keeps a pointer to the fixture's recorder. recorder_ is declared before inf_ and
        // therefore destroyed after it; keep that order.
        inf_.UninstallInfo = &recorder_;
    }
    void TearDown() override
    {
        RemoveRegTree(HKEY_CURRENT_USER, key_);
        RemoveRegTree(HKEY_LOCAL_MACHINE, key_);
        RemoveRegTree(HKEY_CLASSES_ROOT, classKey_);
        // Only when no other test still has a key there.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ybtests");
        // RegDeleteKeyA refuses a key that still has subkeys, so this shared parent disappears
        // only once it is empty. The refusal is expected and ignored.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\ybtests");
    }

    // The INF text with {K} standing for the test's key and {C} for its class key, processed:
    // whether it was applied to its end, and in stop_ why not. A failure fails the test.
    bool Process(const std::string& text)
    {
        WriteInf(text);
        const TResult<std::string> stop = inf_.ProcessInfFile(InfPath());
        // The message is evaluated only when the check fails, so TakeError is not called after a
        // successful run.
        EXPECT_TRUE(stop) << TakeError().Message;
        // Set on every run, so a test that processes several texts never sees the reason of an
        // earlier one. After a failure it is empty as well; the return value tells the two apart.
        stop_ = stop ? *stop : std::string();
        return stop && stop->empty();
    }
    // The same for a text that must fail: its error.
    TError ProcessFailing(const std::string& text)
    {
        WriteInf(text);
        // A run that merely stops with a reason is not a failure here: the result must carry an
        // error, not a string.
        EXPECT_TRUE(inf_.ProcessInfFile(InfPath()).Status().Failed()) << "no error";
        return TakeError();
    }
    // ASSERT_TRUE needs a function returning void, and it leaves only this function: the caller
    // goes on after a failed write.
    void WriteInf(const std::string& text)
    {
        ASSERT_TRUE(WriteFileText(InfPath(), ReplaceAll(ReplaceAll(text, "{K}", key_), "{C}", classKey_)));
    }
    std::string InfPath() const { return temp_.File("setup.inf"); }
    // Without a subkey no backslash is added, so Key() is the test's key itself and Key("Old") the
    // key below it. The root is left out, as the readers take it separately.
    std::string Key(const std::string& subkey = "") const { return subkey.empty() ? key_ : key_ + "\\" + subkey; }

    TTempFolder temp_;
    const std::string key_ = "Software\\ybtests\\" + UniqueTestName("inf");
    const std::string classKey_ = UniqueTestName(".ybtests");
    TUninstallINF recorder_;
    std::string stop_;
    TSetupInfFile inf_;
};

TEST_F(InfTest, RegistryLinesWriteTheirValuesByType)
{
    // Expected values as raw type and bytes. An empty name is the key's default value. 0x3C is the
    // character "<", which opens a macro in text; given as hex data it has to arrive as that one
    // byte.
    const struct {
        const char* subkey;
        const char* name;
        DWORD type;
        std::vector<uint8_t> data;
    } expected[] = {
        {"", "Text", REG_SZ, Sz("plain text")},
        {"", "Quoted", REG_SZ, Sz("padded")},
        {"", "Macro", REG_SZ, Sz(WindowsFolder() + "\\app.ini")},
        {"", "Decimal", REG_DWORD, Dword(255)},
        {"", "Dollar", REG_DWORD, Dword(255)},
        {"", "AllBits", REG_DWORD, Dword(0xFFFFFFFF)},
        {"", "Bytes", REG_BINARY, {0x01, 0xA0, 0xFF}},
        {"", "NoBytes", REG_BINARY, {}},
        {"", "NotExpanded", REG_BINARY, {0x3C}},
        {"Drive", "", REG_SZ, Sz("C:\\Program Files\\App")},
        {"Plain", "", REG_SZ, Sz("default text")},
    };
    // Both number forms give 255: plain decimal, and $ff as hexadecimal, with a blank allowed
    // after the colon. Quotes and the blanks inside them are dropped. In "{K}\Drive:=C:\..." the
    // colon before the "=" names the default value; without it the colon in the data makes the
    // line invalid, as AnInvalidLineStopsProcessingAndKeepsWhatWasDone shows. "{K}\Plain=" has no
    // colon at all and needs none.
    ASSERT_TRUE(Process("; section names are matched without regard to case\r\n"
                        "[hkey_current_user]\r\n"
                        "{K}:Text=plain text\r\n"
                        "{K}:Quoted=\"  padded  \"\r\n"
                        "{K}:Macro=<WindowsDir>\\app.ini\r\n"
                        "{K}:Decimal=dword:255\r\n"
                        "{K}:Dollar=DWORD: $ff\r\n"
                        "{K}:AllBits=dword:$FFFFFFFF\r\n"
                        "{K}:Bytes=hex:01,a0,FF\r\n"
                        "{K}:NoBytes=HEX:\r\n"
                        "{K}:NotExpanded=hex:3c\r\n"
                        "{K}\\Drive:=C:\\Program Files\\App\r\n"
                        "{K}\\Plain=default text\r\n"
                        ";{K}:Comment=not a line\r\n"));
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.subkey) + ":" + e.name);
        const TRegValue value = ReadRegValue(HKEY_CURRENT_USER, Key(e.subkey), e.name);
        ASSERT_TRUE(value.exists);
        EXPECT_EQ(value.type, e.type);
        EXPECT_EQ(ToHex(value.data), ToHex(e.data));
    }
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, Key(), "Comment").exists);
}

TEST_F(InfTest, TheFirstThreeSectionsWriteUnderTheirRoots)
{
    // The same key name is used under two roots, so a value written under the wrong root would be
    // found by the last check. The class line has no value name and sets the default value.
    ASSERT_TRUE(Process("[HKEY_LOCAL_MACHINE]\r\n{K}:Machine=m\r\n"
                        "[HKEY_CLASSES_ROOT]\r\n{C}=class text\r\n"
                        "[HKEY_CURRENT_USER]\r\n{K}:User=u\r\n"));
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, Key(), "Machine"), "m");
    EXPECT_EQ(ReadRegText(HKEY_CLASSES_ROOT, classKey_, ""), "class text");
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key(), "User"), "u");
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, Key(), "Machine").exists);
}

TEST_F(InfTest, AnInvalidLineStopsProcessingAndKeepsWhatWasDone)
{
    const std::string victim = temp_.File("victim.txt");
    ASSERT_TRUE(WriteFileText(victim, "still here"));
    // The second line lacks the colon that ends the key name, so the one in "C:\dir" does not fit.
    // The line before it stays applied; the line after it and the deletion are not reached.
    EXPECT_FALSE(Process("[HKEY_CURRENT_USER]\r\n"
                         "{K}:Before=1\r\n"
                         "{K}\\Drive=C:\\dir\r\n"
                         "{K}:After=2\r\n"
                         "[Delete Files]\r\n" + victim + "\r\n"));
    EXPECT_EQ(stop_, "the line \"" + Key() + "\\Drive=C:\\dir\" of [HKEY_CURRENT_USER] is not a registry line "
                            "(a marker or a \"<<\" is not closed)");
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key(), "Before"), "1");
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, Key(), "After").exists);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Key("Drive")));
    EXPECT_EQ(ReadFileText(victim), "still here");
}

TEST_F(InfTest, UninstallMarkersRecordNewKeysNewestFirstAndValues)
{
    // Creates the key beforehand, so that the -(uk) line for it below finds it present and records
    // nothing.
    SetRegText(HKEY_CURRENT_USER, Key("Existing"), "Old", "x");
    ASSERT_TRUE(Process("[HKEY_CURRENT_USER]\r\n"
                        "-(uk){K}\\New\\Deeper:Count=dword:1\r\n"
                        "-(uk){K}\\Existing:Flag=set\r\n"
                        "-(uv){K}\\Existing:Name=value\r\n"));
    // One -(uk) line created two keys, New and New\Deeper, and both are recorded. The deeper one
    // comes first, so that going through the list in order removes a child before its parent.
    EXPECT_EQ(Lines(recorder_.KeyList), (std::vector<std::string>{"HKEY_CURRENT_USER\\" + Key("New\\Deeper"),
                                                                    "HKEY_CURRENT_USER\\" + Key("New")}));
    EXPECT_EQ(Lines(recorder_.ValueList), std::vector<std::string>{"HKEY_CURRENT_USER\\" + Key("Existing") + "=Name"});
    EXPECT_EQ(ToHex(ReadRegValue(HKEY_CURRENT_USER, Key("New\\Deeper"), "Count").data), ToHex(Dword(1)));
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key("Existing"), "Flag"), "set");
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key("Existing"), "Name"), "value");

    // Without a recorder the markers only write.
    TSetupInfFile plain;
    // Written with WriteInf and processed by hand, because Process would use inf_, which has the
    // recorder. The count of 2 at the end shows that nothing was added to it.
    WriteInf("[HKEY_CURRENT_USER]\r\n-(uk)" + Key("Other") + ":V=1\r\n");
    const TResult<std::string> stop = plain.ProcessInfFile(InfPath());
    ASSERT_TRUE(stop) << TakeError().Message;
    ASSERT_EQ(*stop, "");
    EXPECT_EQ(ReadRegText(HKEY_CURRENT_USER, Key("Other"), "V"), "1");
    EXPECT_EQ(recorder_.KeyList.Count(), 2);
}

TEST_F(InfTest, DeleteMarkersRemoveKeysAndValues)
{
    SetRegText(HKEY_CURRENT_USER, Key("Old\\Child"), "V", "x");
    SetRegText(HKEY_CURRENT_USER, Key("Keep"), "Stale", "x");
    SetRegText(HKEY_CURRENT_USER, Key("Keep"), "Fresh", "x");
    // -(dk) removes a key with its subkeys, here Old with Child, and -(dv) a single value. Missing
    // keys and values are no error, and looking for them must not create the key. The last line
    // has nothing after the "=", and Keep with its Fresh value survives it: -(dk) with empty data
    // deletes nothing.
    ASSERT_TRUE(Process("[HKEY_CURRENT_USER]\r\n"
                        "-(dk){K}\\Old=x\r\n"
                        "-(dv){K}\\Keep:Stale=x\r\n"
                        "-(dv){K}\\Missing:Stale=x\r\n"
                        "-(dk){K}\\Missing=x\r\n"
                        "-(dk){K}\\Keep=\r\n"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Key("Old")));
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, Key("Keep"), "Stale").exists);
    EXPECT_TRUE(ReadRegValue(HKEY_CURRENT_USER, Key("Keep"), "Fresh").exists);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Key("Missing")));
    EXPECT_TRUE(recorder_.KeyList.Empty());
}

TEST_F(InfTest, BadNumbersAndUnwritableValuesFail)
{
    const struct {
        std::string line;
        // A part of the error text. The third line asks for a key name of 300 characters, more
        // than the 255 the registry allows, so opening the key fails rather than reading the data.
        std::string message;
    } cases[] = {
        {"{K}\\A:Bad=dword:abc", "'abc' is not a valid integer value"},
        {"{K}\\B:BadByte=hex:01,zz", "'zz' is not a valid integer value"},
        {"{K}\\C\\" + std::string(300, 'n') + ":Long=x", "Cannot open or create the key \"HKEY_CURRENT_USER\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TError error = ProcessFailing("[HKEY_CURRENT_USER]\r\n" + c.line + "\r\n");
        // The file and the line come first, the cause after them.
        EXPECT_EQ(error.Message.rfind("Cannot apply the setup INF file \"" + InfPath() + "\" (the line \"", 0), 0u)
            << error.Message;
        EXPECT_NE(error.Message.find(c.message), std::string::npos) << error.Message;
    }
    // Bad data leaves no key behind.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Key("A")));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Key("B")));
}

TEST_F(InfTest, BinaryDataAboveTheLimitStopsProcessing)
{
    std::string bytes;
    // The "<=" writes one byte more than the limit: 2049 with the 2048 that the message names. Too
    // much data is a stop with a reason, not an error as bad numbers are.
    for (size_t i = 0; i <= kMaxBinaryValueSize; ++i)
        bytes += "7f,";
    EXPECT_FALSE(Process("[HKEY_CURRENT_USER]\r\n{K}:Big=hex:" + bytes + "\r\n"));
    EXPECT_NE(stop_.find("holds more than 2048 bytes of binary data"), std::string::npos) << stop_;
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, Key(), "Big").exists);
}

TEST_F(InfTest, LinksGoToTheFourShellFoldersAndAreRecorded)
{
    const std::string name = UniqueTestName("ybtests");
    const std::string desktop = ShellFolderPath(CSIDL_DESKTOP), startMenu = ShellFolderPath(CSIDL_STARTMENU),
                      programs = ShellFolderPath(CSIDL_PROGRAMS), sendTo = ShellFolderPath(CSIDL_SENDTO);
    TShellCleanup cleanup;
    // Lists the links in the order they must be recorded: desktop, start menu, programs, send to.
    // The INF text below has the sections the other way round. "Tool 1.5" already has a dot in its
    // name and gets no ".lnk"; the others do.
    cleanup.files = {AppendPath(desktop, name + " Tool 1.5"), AppendPath(startMenu, name + ".lnk"),
                     AppendPath(programs, name + "\\App.lnk"), AppendPath(sendTo, name + ".lnk")};
    // Only the Programs link names a folder of its own, so only that one folder is recorded.
    cleanup.folders = {AppendPath(programs, name)};
    // A link's value is an optional <<arguments>>, the target, and an optional icon after a
    // semicolon. Macros in target and icon are expanded, while <ThisDir> inside the arguments must
    // reach the link as written.
    ASSERT_TRUE(Process("[ShellLinks.SendTo]\r\n" + name + "=<WindowsDir>\\notepad.exe\r\n"
                        "[ShellLinks.Programs]\r\n" + name +
                        "\\App=<<-open <ThisDir>\\a.txt>><WindowsDir>\\notepad.exe;<WindowsDir>\\app.ico\r\n"
                        "[ShellLinks.StartMenu]\r\n" + name + "=<WindowsDir>\\notepad.exe\r\n"
                        "[ShellLinks.Desktop]\r\n" + name + " Tool 1.5=<WindowsDir>\\notepad.exe\r\n"));

    // Recorded in the order of the sections, not of the file.
    EXPECT_EQ(Lines(recorder_.FileList), cleanup.files);
    EXPECT_EQ(Lines(recorder_.FolderList), cleanup.folders);
    const std::string notepad = WindowsFolder() + "\\notepad.exe";
    for (const std::string& file : cleanup.files) {
        SCOPED_TRACE(file);
        const TLinkContent link = ReadLink(file);
        ASSERT_TRUE(link.loaded);
        EXPECT_EQ(link.target, notepad);
    }
    // The third entry is the Programs link, the only one with arguments and an icon. An icon file
    // without a number means index 0.
    const TLinkContent app = ReadLink(cleanup.files[2]);
    EXPECT_EQ(app.arguments, "-open <ThisDir>\\a.txt");
    EXPECT_EQ(app.icon, WindowsFolder() + "\\app.ico");
    EXPECT_EQ(app.iconIndex, 0);
    EXPECT_EQ(app.workingDir, "");
    EXPECT_EQ(app.comment, "");
}

TEST_F(InfTest, ALinkThatCannotBeMadeStopsProcessing)
{
    const std::string name = UniqueTestName("ybtests");
    const std::string desktop = ShellFolderPath(CSIDL_DESKTOP);
    const std::string victim = temp_.File("victim.txt");
    ASSERT_TRUE(WriteFileText(victim, "still here"));
    // The first name would leave the desktop folder through "..\", the second line opens a "<<"
    // that is never closed.
    for (const std::string& line : {"..\\" + name + "=<WindowsDir>\\notepad.exe",
                                    name + "=<WindowsDir>\\notepad.exe <<-x"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(Process("[ShellLinks.Desktop]\r\n" + line + "\r\n[Delete Files]\r\n" + victim + "\r\n"));
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // reason begins. The line is quoted with its macros unexpanded.
        EXPECT_EQ(stop_.rfind("the link \"" + line + "\" of [ShellLinks.Desktop] ", 0), 0u) << stop_;
        // The place where the first line would have put its link: the parent of the desktop
        // folder.
        EXPECT_EQ(GetFileAttributesA((FolderPart(desktop) + "\\" + name + ".lnk").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA(AppendPath(desktop, name + ".lnk").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadFileText(victim), "still here");
    }
    EXPECT_TRUE(recorder_.FileList.Empty());
}

class InfActiveXTest : public InfTest {
protected:
    // Each server is a copy under its own name, as the record of its calls lies beside it under
    // that name; copies keep the records of several servers apart.
    std::string Server(const std::string& name) const
    {
        const std::string path = temp_.File(name);
        CopyFileA((TestProgramFolder() + "\\activex_server.dll").c_str(), path.c_str(), FALSE);
        return path;
    }
    static std::string Calls(const std::string& server)
    {
        const std::string calls = server + ".calls";
        return GetFileAttributesA(calls.c_str()) == INVALID_FILE_ATTRIBUTES ? "<none>" : ReadFileText(calls);
    }
};

TEST_F(InfActiveXTest, ZeroUnregistersAndAnythingElseRegisters)
{
    const std::string a = Server("a.dll"), b = Server("b.dll"), c = Server("c.dll"), d = Server("d.dll");
    ASSERT_TRUE(Process("[Register ActiveX]\r\n" + a + "=0\r\n" + b + "\r\n" + c + "=1\r\n" + d + "=yes\r\n"));
    EXPECT_EQ(Calls(a), "unregister\n");
    EXPECT_EQ(Calls(b), "register\n");
    EXPECT_EQ(Calls(c), "register\n");
    EXPECT_EQ(Calls(d), "register\n");
}

TEST_F(InfActiveXTest, AServerThatFailsStopsProcessing)
{
    const std::string failing = Server("failing.dll");
    // This marker file beside the copy makes its registration entry answer E_FAIL.
    ASSERT_TRUE(WriteFileText(failing + ".fail", ""));
    const std::string victim = temp_.File("victim.txt");
    const struct {
        const char* what;
        std::string server;
    } cases[] = {
        {"missing library", temp_.File("missing.dll")},
        {"no registration entry", "kernel32.dll"},
        {"entry answers E_FAIL", failing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so that one case's deletion could not make the next one fail
        // too.
        ASSERT_TRUE(WriteFileText(victim, "still here"));
        EXPECT_FALSE(Process("[Register ActiveX]\r\n" + c.server + "=1\r\n[Delete Files]\r\n" + victim + "\r\n"));
        EXPECT_NE(stop_.find("does not load or does not register"), std::string::npos) << stop_;
        EXPECT_EQ(ReadFileText(victim), "still here");
    }
    // The entry was reached and its answer stopped the run; the library did not merely fail to
    // load.
    EXPECT_EQ(Calls(failing), "register\n");
}

TEST_F(InfTest, AttributesAreAddedAndMissingFilesSkipped)
{
    // The added bits come on top of those the file had. Letters count in either case and any
    // order; unknown ones such as "xyz" add nothing and do not stop the run.
    const struct {
        const char* file;
        DWORD before;
        const char* letters;
        DWORD added;
    } cases[] = {
        {"plain.txt", FILE_ATTRIBUTE_ARCHIVE, "rh", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"system.txt", FILE_ATTRIBUTE_SYSTEM, "R", FILE_ATTRIBUTE_READONLY},
        {"all.txt", FILE_ATTRIBUTE_NORMAL, "sahr",
         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
        {"none.txt", FILE_ATTRIBUTE_HIDDEN, "xyz", 0},
    };
    // The missing file comes first, so the files after it get their attributes only if it is
    // skipped.
    std::string text = "[File Attributes]\r\n" + temp_.File("missing.txt") + "=r\r\n";
    std::vector<DWORD> before;
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileText(temp_.File(c.file), "x"));
        SetFileAttributesA(temp_.File(c.file).c_str(), c.before);
        // As the system keeps them: some file systems always show the archive bit.
        before.push_back(GetFileAttributesA(temp_.File(c.file).c_str()));
        text += temp_.File(c.file) + "=" + c.letters + "\r\n";
    }
    // The result is checked only after the loop below has reset the attributes: a read-only file
    // cannot be deleted and would outlast the temporary folder's cleanup.
    const bool processed = Process(text);
    std::vector<DWORD> after;
    for (const auto& c : cases) {
        after.push_back(GetFileAttributesA(temp_.File(c.file).c_str()));
        SetFileAttributesA(temp_.File(c.file).c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    EXPECT_TRUE(processed);
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        // FILE_ATTRIBUTE_NORMAL is valid only alone and goes once another bit is set. For all.txt,
        // 0x80 before becomes 0 kept, and with the four added bits 0x27 is expected. Where nothing
        // is added, the attributes must stay exactly as they were.
        const DWORD kept = cases[i].added ? before[i] & ~DWORD(FILE_ATTRIBUTE_NORMAL) : before[i];
        EXPECT_EQ(after[i], kept | cases[i].added);
    }
    EXPECT_EQ(GetFileAttributesA(temp_.File("missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InfTest, DeletionsTakeThePathWithOrWithoutAValue)
{
    const std::string first = temp_.File("first.txt"), second = temp_.File("second.txt");
    ASSERT_TRUE(WriteFileText(first, "x"));
    ASSERT_TRUE(WriteFileText(second, "x"));
    // The temporary folder through its macro, which ends in a backslash of its own.
    const std::string tempFolder = GetTempFolder();
    ASSERT_EQ(first.compare(0, tempFolder.size(), tempFolder), 0);
    // substr cuts the folder with its backslash, and one is put back after the macro. As the
    // macro's value ends in a backslash too, two meet in the path, and the file must still be
    // found.
    const std::string firstWithMacro = "<TempDir>\\" + first.substr(tempFolder.size());
    // The second line's value is ignored, and the missing file at the end does not stop the run.
    ASSERT_TRUE(Process("[Delete Files]\r\n" + firstWithMacro + "\r\n" + second + "=anything\r\n" +
                        temp_.File("missing.txt") + "\r\n"));
    EXPECT_EQ(GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(second.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
