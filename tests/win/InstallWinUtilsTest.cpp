/*
 * Runs the Windows install helpers against the live system and compares their answers with what
 * the plain Win32 API gives. Small readers fetch the expected folders and registry values, so the
 * expectations follow the machine instead of being fixed text. File tests work in a temporary
 * folder of their own. Two tests write to the machine's registry hive, and both undo this before
 * checking the outcome, so that a failed check leaves nothing behind. Message boxes block the
 * calling thread, so a second thread answers them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "install/win/qxWinUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/win/Handles.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "win/InfTestSupport.h"

namespace {

// An empty result stands for a value that is missing, is not text or does not fit the buffer, so
// callers check for it where it matters.
std::string RegistryCurrentVersion(const char* name)
{
    char buffer[MAX_PATH];
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", name, RRF_RT_REG_SZ,
                     nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::string();
    return buffer;
}

std::string TempPath()
{
    char buffer[MAX_PATH];
    return std::string(buffer, GetTempPathA(MAX_PATH, buffer));
}

std::string WindowsPath()
{
    char buffer[MAX_PATH];
    return std::string(buffer, GetWindowsDirectoryA(buffer, MAX_PATH));
}

std::string SystemPath()
{
    char buffer[MAX_PATH];
    return std::string(buffer, GetSystemDirectoryA(buffer, MAX_PATH));
}

TEST(ExpandMacros, ReplacesMacrosFromTheRegistryAndTheSystem)
{
    const std::string programFiles = RegistryCurrentVersion("ProgramFilesDir");
    ASSERT_FALSE(programFiles.empty());
    // Doubled backslashes are reduced once a macro has been replaced: with a temporary folder of
    // C:\Temp\, the second backslash before setup.tmp disappears. Text without a known macro comes
    // back unchanged, the leading pair of \\server\share included. Macro names are matched by
    // case, so the lower-case programfilesdir stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"<ProgramFilesDir>\\Product", programFiles + "\\Product"},
        {"<CommonFilesDir>", RegistryCurrentVersion("CommonFilesDir")},
        {"<TempDir>\\setup.tmp", TempPath() + "setup.tmp"},
        {"<WindowsDir>;<SystemDir>", WindowsPath() + ";" + SystemPath()},
        {"<SystemDir>;<WindowsDir>", SystemPath() + ";" + WindowsPath()},
        {"<ThisDir>\\data", TestProgramFolder() + "\\data"},
        {"<TempDir><TempDir>", TempPath() + TempPath()},
        {"\\\\server\\share\\<Unknown>", "\\\\server\\share\\<Unknown>"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\<WindowsDir>", "\\server\\" + WindowsPath()},
        {"<programfilesdir>", "<programfilesdir>"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        std::string expanded = "not set";
        ASSERT_TRUE(ExpandMacros(text, expanded)) << text << ": " << TakeError().Message;
        EXPECT_EQ(expanded, expected) << text;
    }
}

TEST(ExpandMacros, MissingRegistryValuesReadAsEmpty)
{
    std::string value = "not set";
    ASSERT_TRUE(ReadCurrentVersionValue("NoSuchValueAnywhere", value)) << TakeError().Message;
    EXPECT_EQ(value, "");
    ASSERT_TRUE(ReadCurrentVersionValue("ProgramFilesDir", value)) << TakeError().Message;
    EXPECT_EQ(value, RegistryCurrentVersion("ProgramFilesDir"));
}

// A current-version value of another type than text cannot be read; the error names it.
TEST(ExpandMacros, ACurrentVersionValueOfAnotherTypeFails)
{
    const char* const name = "ybtests CommonFilesDir probe";
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    TKeyHandle owner(key);
    const DWORD number = 1;
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    std::string value = "as it was";
    const bool read = static_cast<bool>(ReadCurrentVersionValue(name, value));
    // The error is taken straight after the call, before the probe value is deleted, so that the
    // read's own error gets checked.
    const TError error = TakeError();
    RegDeleteValueA(key, name);
    EXPECT_FALSE(read);
    EXPECT_TRUE(error.Is(TErrorKind::OSError));
    EXPECT_EQ(error.Message, "Invalid data type for '" + std::string(name) + "'");
}

TEST(RegistryEx, ReadOnlyKeysRefuseWrites)
{
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion"));
    std::string programFiles;
    ASSERT_TRUE(registry.ReadString("ProgramFilesDir", programFiles)) << TakeError().Message;
    EXPECT_FALSE(programFiles.empty());
    // The refusal comes from the access the key was opened with, so it must hold for an
    // administrator too, with the system's own error code.
    EXPECT_FALSE(registry.WriteString("ybReadOnlyProbe", "x"));
    const TError error = TakeError();
    EXPECT_TRUE(error.Is(TErrorKind::OSError));
    EXPECT_EQ(error.Code, static_cast<uint32_t>(ERROR_ACCESS_DENIED)) << error.Message;
    EXPECT_FALSE(registry.OpenKeyReadOnly("NoSuchSubkey"));
}

TEST(SizeText, UsesTheLocaleDecimalSeparator)
{
    char decimal[8];
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal), 0);
    // 1024000 bytes are exactly 1000K, or 0.977M, and are shown in M with one decimal: 1.0M or
    // 1,0M, depending on the user's locale. Whole kilobytes carry no decimal, as 1024 gives 1K.
    EXPECT_EQ(SizeText(1024000), std::string("1") + decimal + "0M");
    EXPECT_EQ(SizeText(1024), "1K");
}

std::string Helper(const char* name)
{
    return TestProgramFolder() + "\\" + name;
}

TEST(RunProgram, ReturnsTheExitCodeOfTheProgram)
{
    EXPECT_EQ(RunProgram(Helper("exit_with.exe"), "7", SW_HIDE, false), 7);
    EXPECT_EQ(RunProgram(Helper("exit_with.exe"), "0 300", SW_HIDE, true), 0);
    EXPECT_EQ(RunProgram(Helper("no_such_program.exe"), "", SW_HIDE, false), -1);
    // Only parameters: a whole command line taken as it is.
    EXPECT_EQ(RunProgram("", "\"" + Helper("exit_with.exe") + "\" 3", SW_HIDE, false), 3);
}

TEST(RunProgram, AnAbortCheckEndsTheProgram)
{
    int checks = 0;
    // The callback is polled while the program runs and asks for the stop from its third call on.
    // An aborted run returns 0 like a normal end, so the number of calls is checked as well.
    const int32_t code = RunProgram(Helper("run_forever.exe"), "", SW_HIDE, false, [&] { return ++checks >= 3; });
    EXPECT_EQ(code, 0);
    EXPECT_GE(checks, 3);
}

TEST(CommandLines, ChooseAWorkingFolderThatExists)
{
    const std::string program = Helper("exit_with.exe");
    TCommandLine line = BuildCommandLine(program, "1 2", "");
    EXPECT_EQ(line.workingFolder, TestProgramFolder());
    EXPECT_EQ(line.commandLine, program + " 1 2");
    // With no program, and a command line whose folder does not exist, the current folder is used.
    // Program and parameters are joined by a space, which stays in front when the program is
    // empty; two empty parts give an empty line.
    line = BuildCommandLine("", "C:\\no\\such\\folder\\app.exe -x", "");
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(line.workingFolder, current);
    EXPECT_EQ(line.commandLine, " C:\\no\\such\\folder\\app.exe -x");
    EXPECT_EQ(BuildCommandLine("", "", "").commandLine, "");
}

TEST(LockedFiles, AHeldFileGetsATemporaryNameAndIsRecorded)
{
    TTempFolder temp;
    const std::string target = temp.File("locked.dll");
    ASSERT_TRUE(WriteFileText(target, "old"));
    // Share mode 0 keeps others from opening or deleting the file while this handle is open, as
    // with a library in use.
    TFileHandle holder(CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.Valid());

    std::string path = target;
    TStringList temps, targets;
    // The path is both input and output: for a file in use it comes back as a new name in the same
    // folder. The lists get one line each, temporary and real name at the same index, the pairing
    // that ReplaceAtReboot takes.
    ASSERT_TRUE(PrepareLockedFile(path, &temps, &targets)) << TakeError().Message;
    EXPECT_EQ(path, temp.Path() + "\\qx~00000.tmp");
    EXPECT_EQ(temps.Text(), path + "\r\n");
    EXPECT_EQ(targets.Text(), target + "\r\n");
    EXPECT_TRUE(FileExists(target));

    // Once the file is released, the same call deletes it, keeps the path and records nothing.
    holder.Reset();
    std::string free = target;
    TStringList moreTemps, moreTargets;
    ASSERT_TRUE(PrepareLockedFile(free, &moreTemps, &moreTargets)) << TakeError().Message;
    EXPECT_EQ(free, target);
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(moreTemps.Count() + moreTargets.Count(), 0);
}

TEST(LockedFiles, ReadOnlyFilesAreRemovedToo)
{
    TTempFolder temp;
    std::string path = temp.File("readonly.txt");
    ASSERT_TRUE(WriteFileText(path, "x"));
    // DeleteFileA refuses a file with the read-only attribute, so the helper has to clear that
    // before it can delete.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(PrepareLockedFile(path, nullptr, nullptr)) << TakeError().Message;
    EXPECT_FALSE(FileExists(path));
}

// The rename queue that the system works through at the next start.
std::vector<std::string> PendingRenames()
{
    std::vector<char> buffer(65536);
    DWORD size = static_cast<DWORD>(buffer.size());
    std::vector<std::string> entries;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                     "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, buffer.data(),
                     &size) != ERROR_SUCCESS)
        return entries;
    // Pairs of names; an empty second name asks for deletion, so empty strings count.
    const char* end = buffer.data() + size;
    // Advancing by strlen plus one steps over empty strings instead of stopping at them. A queued
    // deletion of A is stored as A, an empty name and the list's end: three strings are read, the
    // last is dropped, and the pair remains.
    for (const char* p = buffer.data(); p < end; p += strlen(p) + 1)
        entries.emplace_back(p);
    if (!entries.empty() && entries.back().empty())
        entries.pop_back();  // the list's final terminator
    return entries;
}

// An empty list is taken to mean that there was no value, so the value is deleted rather than
// written empty. If the key cannot be opened, nothing changes.
void RestorePendingRenames(const std::vector<std::string>& entries)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    TKeyHandle owner(key);
    if (entries.empty()) {
        RegDeleteValueA(key, "PendingFileRenameOperations");
        return;
    }
    std::string multi;
    for (const std::string& entry : entries)
        multi += entry + '\0';
    multi += '\0';
    RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                   static_cast<DWORD>(multi.size()));
}

TEST(ReplaceAtReboot, QueuesRenamesWhereTheSystemKeepsThem)
{
    ASSERT_TRUE(IsWindowsNT());
    const std::vector<std::string> before = PendingRenames();
    TTempFolder temp;
    TStringList temps, targets;
    temps.Add(temp.File("qx~00000.tmp"));
    targets.Add(temp.File("target.dll"));
    temps.Add(temp.File("qx~00001.tmp"));
    ASSERT_TRUE(WriteFileText(temps[0], "new"));
    ASSERT_TRUE(WriteFileText(temps[1], "gone"));
    TStringList replaced, deleted;
    replaced.Add(temps[0]);
    deleted.Add(temps[1]);
    const bool queued = ReplaceAtReboot(replaced, &targets) && ReplaceAtReboot(deleted, nullptr);
    const std::vector<std::string> after = PendingRenames();
    // This has to come before the first assertion: a failed ASSERT leaves the function, and the
    // system would work through the test's entries at its next start.
    RestorePendingRenames(before);
    ASSERT_TRUE(queued) << TakeError().Message;

    std::string joined;
    for (const std::string& entry : after)
        joined += entry + "|";
    EXPECT_NE(joined.find(temps[0] + "|!\\??\\" + targets[0] + "|"), std::string::npos) << joined;
    EXPECT_NE(joined.find(temps[1] + "||"), std::string::npos) << joined;
}

// Each new line goes directly under the rename header, so the list A, B comes out with B above A.
// A missing section is put at the top, and the earlier text follows it unchanged.
TEST(ReplaceAtReboot, WinInitGetsARenameSectionWithTheLastFileFirst)
{
    TTempFolder temp;
    const std::string ini = temp.File("WININIT.INI");
    ASSERT_TRUE(WriteFileText(ini, "; existing\r\n[other]\r\nx=y\r\n"));
    TStringList temps, targets;
    for (const char* name : {"A", "B"}) {
        temps.Add(temp.File(std::string("qx~") + name + ".tmp"));
        targets.Add(temp.File(std::string(name) + ".dll"));
        ASSERT_TRUE(WriteFileText(temps.begin()[temps.Count() - 1], ""));
        ASSERT_TRUE(WriteFileText(targets.begin()[targets.Count() - 1], ""));
    }
    ASSERT_TRUE(WriteWinInitRenames(ini, temps, &targets)) << TakeError().Message;
    const std::string a = ShortPathName(targets[0]) + "=" + ShortPathName(temps[0]);
    const std::string b = ShortPathName(targets[1]) + "=" + ShortPathName(temps[1]);
    EXPECT_EQ(ReadFileText(ini), "[rename]\r\n" + b + "\r\n" + a + "\r\n; existing\r\n[other]\r\nx=y\r\n");

    // A second call goes under the same header, above the earlier lines; no targets: NUL.
    TStringList single;
    single.Add(temps[0]);
    ASSERT_TRUE(WriteWinInitRenames(ini, single, nullptr)) << TakeError().Message;
    EXPECT_EQ(ReadFileText(ini), "[rename]\r\nNUL=" + ShortPathName(temps[0]) + "\r\n" + b + "\r\n" + a +
                                     "\r\n; existing\r\n[other]\r\nx=y\r\n");
}

// The local date of one of a file's times: 0 creation, 1 last access, 2 last write.
SYSTEMTIME LocalFileTime(const std::string& path, int which)
{
    TFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME times[3], local;
    GetFileTime(file.Get(), &times[0], &times[1], &times[2]);
    // This conversion uses the offset in force today, not the one of the file's date. The hours
    // checked below therefore match in summer and winter only if SetFileTimes converts by the same
    // rule.
    FileTimeToLocalFileTime(&times[which], &local);
    SYSTEMTIME result;
    FileTimeToSystemTime(&local, &result);
    return result;
}

// Wine on Linux keeps no creation time of its own, so the tests look at the other two.
TEST(FileTimes, SetTheGivenTimesAndLeaveTheOthers)
{
    TTempFolder temp;
    const std::string path = temp.File("times.bin");
    ASSERT_TRUE(WriteFileText(path, "x"));
    // A TDateTime counts days from 30 December 1899, and its fraction is the time of day: .25 is
    // 06:00 and .5 is 12:00.
    const TDateTime lastAccess = 40000.25, lastWrite = 44000.5;  // 6 July 2009 06:00, 18 June 2020 12:00
    ASSERT_TRUE(SetFileTimes(path, 0, lastAccess, lastWrite));
    SYSTEMTIME access = LocalFileTime(path, 1), write = LocalFileTime(path, 2);
    EXPECT_EQ(access.wYear, 2009);
    EXPECT_EQ(access.wMonth, 7);
    EXPECT_EQ(access.wDay, 6);
    EXPECT_EQ(access.wHour, 6);
    EXPECT_EQ(write.wYear, 2020);
    EXPECT_EQ(write.wMonth, 6);
    EXPECT_EQ(write.wDay, 18);
    EXPECT_EQ(write.wHour, 12);

    // Zero leaves a time untouched: 41000 moves the last access to 1 April 2012, while the last
    // write must still show 2020.
    ASSERT_TRUE(SetFileTimes(path, 0, 41000.0, 0));
    EXPECT_EQ(LocalFileTime(path, 1).wYear, 2012);
    EXPECT_EQ(LocalFileTime(path, 2).wYear, 2020);
    EXPECT_FALSE(SetFileTimes(temp.File("missing"), 0, 0, lastWrite));
}

TEST(IniFiles, FlushWritesTheSystemsCopy)
{
    TTempFolder temp;
    const std::string path = temp.File("flush.ini");
    auto ini = std::make_unique<TIniFile>(path);
    ASSERT_TRUE(ini->WriteString("Section", "Key", "Value")) << TakeError().Message;
    // The object is handed over, so ini must not be used from here on. Reading the file as plain
    // text shows that the entry has reached it.
    FlushIniFile(std::move(ini));
    EXPECT_NE(ReadFileText(path).find("Key=Value"), std::string::npos);
    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("Section", "Key", ""), "Value");
    TStringList keys;
    reader.ReadSection("Section", keys);
    EXPECT_EQ(keys.Text(), "Key\r\n");
}

// A window of this thread at the given place and size.
struct TTestWindow {
    // WS_POPUP without border or caption gives a window of exactly the requested size, and without
    // WS_VISIBLE it is created hidden.
    TTestWindow(int left, int top, int width, int height)
        : handle(CreateWindowExA(0, "STATIC", "", WS_POPUP, left, top, width, height, nullptr, nullptr, nullptr,
                                 nullptr))
    {
    }
    ~TTestWindow() { DestroyWindow(handle); }
    RECT Rect() const
    {
        RECT rect;
        GetWindowRect(handle, &rect);
        return rect;
    }
    HWND handle;
};

TEST(CenterWindow, CentresOnTheReferenceAndStaysOnScreen)
{
    TTestWindow reference(100, 100, 400, 300), window(0, 0, 200, 101);
    // Left is 100 + (400 - 200) / 2 = 200. Top is 100 + (300 - 101) / 2 = 199, since integer
    // division drops the half.
    CenterWindow(reference.handle, window.handle);
    EXPECT_EQ(window.Rect().left, 200);
    EXPECT_EQ(window.Rect().top, 199);
    EXPECT_EQ(window.Rect().right - window.Rect().left, 200);

    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    TTestWindow farRight(screenWidth - 50, -400, 100, 100);
    // Centred on this reference, the window would reach from screenWidth - 100 to screenWidth +
    // 100 and lie above the screen. It is pushed back until its right edge meets the limit and its
    // top is 0.
    CenterWindow(farRight.handle, window.handle);
    EXPECT_EQ(window.Rect().left, screenWidth - 200);
    EXPECT_EQ(window.Rect().top, 0);

    CenterWindow(nullptr, window.handle);
    EXPECT_EQ(window.Rect().left, (screenWidth - 200) / 2);
}

// Answers the next message box of this process with the given button.
void AnswerMessageBox(const std::string& caption, int button, std::string* texts)
{
    HWND box = WaitForOwnWindow(caption);
    if (!box)
        return;
    *texts = ChildTexts(box);
    // The texts are read first because the box is gone once it is answered. WM_COMMAND with a
    // button's identifier has the effect of a click.
    PostMessageA(box, WM_COMMAND, button, 0);
}

TEST(MessageBoxes, AskAndShowWithTheirCaptions)
{
    std::string texts;
    {
        // The answering thread has to exist before AskYesNo is called, which returns only when a
        // button has been pressed.
        TUserThread user([&] { AnswerMessageBox("Confirmation", IDYES, &texts); });
        EXPECT_TRUE(AskYesNo(nullptr, "Remove the\r\nold version?"));
    }
    EXPECT_NE(texts.find("Remove the\r\nold version?"), std::string::npos) << texts;
    {
        TUserThread user([&] { AnswerMessageBox("Confirmation", IDNO, &texts); });
        EXPECT_FALSE(AskYesNo(nullptr, "Again?"));
    }
    {
        TUserThread user([&] { AnswerMessageBox("Error", IDOK, &texts); });
        // A path keeps its backslash-n: no line break is made of it.
        ShowErrorBox(nullptr, "Cannot write C:\\new\\file.txt");
    }
    EXPECT_NE(texts.find("Cannot write C:\\new\\file.txt"), std::string::npos) << texts;
}

}  // namespace
