// qxUninst.exe under Wine, as the system's list of programs starts it: the full example
// installed and removed again, a file in use, and information files that are damaged or
// written to do harm.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <set>

#include "Embed.h"
#include "InfTestSupport.h"
#include "PackLoader.h"
#include "Robot.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "ybDialogIDs.h"

namespace {

const char* const kFullDemoKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Full Demo";

// Every file and folder below the folder, files with their sizes; recursive selects how deep.
void AddFolderSnapshot(const std::string& folder, bool recursive, std::set<std::string>& entries)
{
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((StripTrailingBackslash(folder) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = AppendPath(folder, name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries.insert(path + "\\");
            if (recursive)
                AddFolderSnapshot(path, true, entries);
        } else {
            entries.insert(path + " (" + std::to_string(found.nFileSizeLow) + " bytes)");
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Every key and value below the key, values with their data.
void AddKeySnapshot(HKEY root, const std::string& rootName, const std::string& key, std::set<std::string>& entries,
                    const std::set<std::string>& skipped = {})
{
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    TKeyHandle handle(opened);
    entries.insert(rootName + "\\" + key + "\\");
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name;
        BYTE data[4096];
        DWORD dataSize = sizeof data, type = 0;
        const LONG result = RegEnumValueA(opened, i, name, &nameLength, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
            continue;
        const size_t kept = result == ERROR_SUCCESS ? dataSize : 0;
        entries.insert(rootName + "\\" + key + " value \"" + std::string(name, nameLength) + "\" = " +
                       ToHex(data, kept));
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(opened, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name, nameLength);
    }
    // The class registrations are many and none of the product's; the 32-bit view is no concern
    // of the 64-bit programs tested here.
    for (const std::string& child : children)
        if (!SameText(child, "Classes") && !SameText(child, "Wow6432Node") && !skipped.count(child))
            AddKeySnapshot(root, rootName, key + "\\" + child, entries);
}

std::set<std::string> MachineSnapshot()
{
    // The places a setup writes to: the drive's root, the temporary and program files folders
    // and the Start menu (the user's shell folders lead to the host's home folder: not walked).
    std::set<std::string> entries;
    AddFolderSnapshot("C:\\", false, entries);
    for (const std::string& folder : {GetTempFolder(), Expanded("<ProgramFilesDir>"),
                                      ShellFolderPath(CSIDL_PROGRAMS)})
        AddFolderSnapshot(folder, true, entries);
    AddKeySnapshot(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software", entries);
    // The system's own keys below HKEY_LOCAL_MACHINE\Software are too many to walk under
    // Wine; of them the list of installed programs is the one a setup writes to.
    AddKeySnapshot(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software", entries, {"Microsoft"});
    AddKeySnapshot(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                   entries);
    return entries;
}

// The entries of a that b does not have, one a line.
std::string Missing(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::string text;
    for (const std::string& entry : a)
        if (!b.count(entry))
            text += entry + "\n";
    return text;
}

class UninstRoundTripTest : public TFullDemoTest<> {
protected:
    std::string RegisteredCommand(const std::string& value)
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        std::string command;
        if (machine.OpenKey(kFullDemoKey, false)) {
            EXPECT_TRUE(machine.ReadString(value, command)) << TakeError().Message;
        }
        return command;
    }

    TTempFolder temp;
};

TEST_F(UninstRoundTripTest, TheRegisteredSilentCommandLeavesTheMachineAsItWas)
{
    const std::string program = temp.File("fulldemo-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
    AddResources(program, BuildFromManifestFile(SourceFile("examples/full/manifest.ini")));
    PutUninstallerStorageBeside(program);
    const std::set<std::string> before = MachineSnapshot();

    ASSERT_EQ(RunAndWait(program, ""), 0);
    const std::string command = RegisteredCommand("SilentUninstall");
    ASSERT_NE(command.find("/silent"), std::string::npos) << command;
    ASSERT_TRUE(WriteFileText(Installed("my notes.txt"), "the user's own file"));
    EXPECT_EQ(RunCommandAndWait(command, 60000), 0) << ReadFileText(Installed("Full Demo.log"));

    // What remains is what no setup step records: the setup's log, its self-copy, the emptied
    // temporary folder, the subfolder a file name brings (and so its target folder), the
    // shared key of the icons, and the user's file with the folder that holds it, where the
    // uninstaller's log goes too; and the uninstaller, which the install delivered and every
    // product of the maker shares.
    const std::string demo = GetTempFolder() + "Full Demo\\";
    const std::string uninstaller = InstalledUninstallerPath();
    const std::set<std::string> after = MachineSnapshot();
    const std::set<std::string> leftovers = {
        "C:\\fulldemo-setup.log (" + std::to_string(ReadFileText("C:\\fulldemo-setup.log").size()) + " bytes)",
        GetTempFolder() + "Full Demo Scratch\\",
        demo,
        demo + "Full Demo.log (" + std::to_string(ReadFileText(demo + "Full Demo.log").size()) + " bytes)",
        demo + "Setup\\",
        demo + "Setup\\Full Demo Setup.exe (" + std::to_string(ReadFileText(program).size()) + " bytes)",
        demo + "Shared\\",
        demo + "Shared\\settings\\",
        demo + "my notes.txt (19 bytes)",
        "HKEY_LOCAL_MACHINE\\Software\\Orvelt\\",
        "HKEY_LOCAL_MACHINE\\Software\\Orvelt\\Uninstall Icons\\",
        FolderPart(uninstaller) + "\\",
        uninstaller + " (" + std::to_string(ReadFileText(UninstallerProgramPath()).size()) + " bytes)",
    };
    EXPECT_EQ(Missing(before, after), "");
    EXPECT_EQ(Missing(after, before), Missing(leftovers, before));
    const std::string log = ReadFileText(demo + "Full Demo.log");
    EXPECT_NE(log.find("Hidden Message (Uninstall Message): \r\n\r\nThe folder \"" + demo + "Shared\" is kept"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Uninstall completed."), std::string::npos) << log;
    EXPECT_TRUE(ReadFileText(uninstaller) == ReadFileText(UninstallerProgramPath()));
}

// A product of two files in a temporary folder, a bait file beside it that no uninstall may
// touch, a bait file in the system folder and a bait key under HKEY_LOCAL_MACHINE\Software.
class UninstHostileFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ForceFolders(temp.File("App\\Sub")));
        ASSERT_TRUE(WriteFileText(temp.File("App\\a.exe"), "a"));
        ASSERT_TRUE(WriteFileText(temp.File("App\\Sub\\b.dll"), "b"));
        ASSERT_TRUE(WriteFileText(temp.File("bait.txt"), "bait"));
        ASSERT_TRUE(WriteFileText(SystemBait(), "bait"));
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(kBaitKey, true));
        ASSERT_TRUE(machine.WriteString("Bait", "bait")) << TakeError().Message;
    }
    void TearDown() override
    {
        RemoveFile(SystemBait());
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(kBaitKey);
    }
    static std::string SystemBait()
    {
        char folder[MAX_PATH];
        GetSystemDirectoryA(folder, MAX_PATH);
        return std::string(folder) + "\\ybtests-uninst-bait.dll";
    }
    // Runs the uninstaller silently on an information file with the text; its exit code.
    int Uninstall(const std::string& text)
    {
        EXPECT_TRUE(WriteFileText(Info(), text)) << TakeError().Message;
        return RunAndWait(UninstallerProgramPath(), "/silent \"" + Info() + "\"");
    }
    std::string Info() const { return temp.File("App.del"); }
    std::string Log() const { return ReadFileText(temp.File("App.log")); }
    void ExpectBaitsKept(const std::string& name) const
    {
        EXPECT_TRUE(FileExists(temp.File("bait.txt"))) << name;
        EXPECT_TRUE(FileExists(SystemBait())) << name;
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(machine.OpenKey(kBaitKey, false)) << name;
        std::string bait;
        EXPECT_TRUE(machine.ReadString("Bait", bait)) << name << ": " << TakeError().Message;
        EXPECT_EQ(bait, "bait") << name;
        EXPECT_TRUE(machine.KeyExists("\\Software\\Microsoft")) << name;
        EXPECT_TRUE(FolderExistsOnDisk("C:\\windows")) << name;
    }

    static constexpr const char* kBaitKey = "\\Software\\ybtests uninst bait";
    TTempFolder temp;
};

TEST_F(UninstHostileFileTest, OnlyWhatIsListedAndAllowedIsRemovedAndEachRefusalIsLogged)
{
    const std::string app = temp.File("App");
    // The product's sections, with a line more in each when given.
    const auto Product = [&](const std::string& file, const std::string& folder) {
        return "[Files]\r\n" + file + app + "\\a.exe\r\n" + app + "\\Sub\\b.dll\r\n[Folders]\r\n" + folder + app +
               "\r\n" + app + "\\Sub\r\n";
    };
    const std::string product = Product("", "");
    std::string manyFiles = "[General]\r\nProgramName=Many\r\n[Files]\r\n";
    for (int i = 0; i < 100000; ++i)
        manyFiles += app + "\\gone" + std::to_string(i) + ".dat\r\n";
    manyFiles += app + "\\a.exe\r\n";
    const struct {
        const char* name;
        std::string text;
        int exitCode;
        bool productRemoved;
        std::string logged;  // in the log, with the cause
    } cases[] = {
        {"the product alone", product + "[General]\r\nProgramName=App\r\n", 0, true, "Uninstall completed."},
        {"no General section", product, 8, false, "no [General] section: it is not an uninstall information file"},
        {"no Files section", "[General]\r\nProgramName=App\r\n[Folders]\r\n" + app + "\r\n", 0, false,
         "The folder \"" + app + "\" is kept"},
        {"a registry line without =", product + "[General]\r\n[Registry]\r\nHKEY_LOCAL_MACHINE\\Software\\ybtests uninst bait\r\n",
         8, true, "is not read: it has no \"=\""},
        {"* on HKEY_LOCAL_MACHINE\\Software", product + "[General]\r\n[Registry]\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n", 8,
         true, "\"HKEY_LOCAL_MACHINE\\Software\" is not removed: it is a key that every program shares"},
        {"the folder C:\\", Product("", "C:\\\r\n") + "[General]\r\n", 8, true,
         "\"C:\\\" is not removed: it is a drive root"},
        {"a file in the system folder", Product(SystemBait() + "\r\n", "") + "[General]\r\n", 8, true,
         "\"" + SystemBait() + "\" is not removed: it lies in the Windows folder"},
        {"a path that climbs", "[General]\r\n[Files]\r\n" + app + "\\..\\bait.txt\r\n" + app + "\\a.exe\r\n", 8, false,
         "\"" + app + "\\..\\bait.txt\" is not removed: it climbs with \"..\""},
        {"an UninstallKey that is no registration",
         product + "[General]\r\n[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\ybtests uninst bait=*\r\n", 8, true,
         "is not removed: it is not the registration of one product"},
        {"a hundred thousand files", manyFiles, 0, false, "Uninstall completed."},
        {"an empty file", "", 8, false, "no [General] section"},
        {"a binary file", std::string("MZ\x90\0\x03\0\0\0\x04\0[General]\r\n", 21), 8, false, "binary data"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(Uninstall(c.text), c.exitCode) << c.name << "\n" << Log();
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
        EXPECT_EQ(FileExists(temp.File("App\\a.exe")), !c.productRemoved && std::string(c.name) != "a hundred thousand files"
                                                             && std::string(c.name) != "a path that climbs")
            << c.name;
        EXPECT_EQ(FileExists(temp.File("App\\Sub\\b.dll")), !c.productRemoved) << c.name;
        EXPECT_EQ(FileExists(Info()), c.exitCode == 8 && Log().find("not an uninstall information file") != std::string::npos)
            << c.name;
        ExpectBaitsKept(c.name);
    }
}

TEST_F(UninstHostileFileTest, AFileInUseGoesAtTheNextStartAndTheRunExitsWith8)
{
    TakePendingRenames();
    const std::string app = temp.File("App");
    TKernelHandle held(CreateFileA(temp.File("App\\Sub\\b.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Uninstall("[Files]\r\n" + app + "\\a.exe\r\n" + app + "\\Sub\\b.dll\r\n[Folders]\r\n" + app + "\r\n" + app +
                        "\\Sub\r\n[General]\r\nProgramName=App\r\n"),
              8);
    held.Reset();
    const std::string log = Log();
    EXPECT_NE(log.find("The file \"" + app + "\\Sub\\b.dll\" is in use; it will be removed at the next start"),
              std::string::npos) << log;
    EXPECT_NE(log.find("Uninstall completed, but some items could not be removed."), std::string::npos) << log;
    EXPECT_FALSE(FileExists(temp.File("App\\a.exe")));
    const std::string pending = TakePendingRenames();
    EXPECT_NE(pending.find(app + "\\Sub\\b.dll"), std::string::npos);
    EXPECT_NE(pending.find(app + "\\Sub"), std::string::npos);
}

// The uninstaller with its message boxes, played by the robot: No keeps the product, Yes
// removes it and ends with the closing message.
TEST_F(UninstHostileFileTest, RobotAnswersTheConfirmationNoThenYes)
{
    const std::string app = temp.File("App");
    const std::string text = "[Files]\r\n" + app + "\\a.exe\r\n" + app + "\\Sub\\b.dll\r\n[Folders]\r\n" + app + "\r\n" +
                             app + "\\Sub\r\n[General]\r\nProgramName=Robot App\r\n";
    ASSERT_TRUE(WriteFileText(Info(), text));
    const std::string command = "\"" + UninstallerProgramPath() + "\" \"" + Info() + "\"";
    const TRobot robot(30000);
    const int kMessageText = 0xFFFF;  // the static text of a message box

    TStartedProgram declined = StartProgram(command);
    TKernelHandle declinedProcess(declined.Process);
    HWND question = robot.WaitForWindow({declined.ProcessId, "Uninstall", DialogClass});
    robot.ExpectControlText(question, kMessageText, "Remove Robot App and all of its files?");
    robot.Click(question, IDNO);
    ASSERT_EQ(WaitForSingleObject(declinedProcess.Get(), 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(declinedProcess.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(FileExists(temp.File("App\\a.exe")));
    EXPECT_TRUE(FileExists(Info()));

    TStartedProgram accepted = StartProgram(command);
    TKernelHandle acceptedProcess(accepted.Process);
    question = robot.WaitForWindow({accepted.ProcessId, "Uninstall", DialogClass});
    robot.ExpectControlText(question, kMessageText, "Remove Robot App and all of its files?");
    robot.PostClick(question, IDYES);
    // The progress dialog has the same caption: the closing message is the one with this text.
    const HWND closing = robot.WaitForDialogShowing("Uninstall", "Robot App was removed.", false, question);
    robot.Click(closing, IDOK);
    ASSERT_EQ(WaitForSingleObject(acceptedProcess.Get(), 30000), WAIT_OBJECT_0);
    GetExitCodeProcess(acceptedProcess.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(FileExists(temp.File("App\\a.exe")));
    EXPECT_FALSE(FolderExistsOnDisk(app));
    EXPECT_FALSE(FileExists(Info()));
    ExpectBaitsKept("dialogs");
}

// While the files go, a progress dialog says what is being removed and closes by itself; the
// closing message follows. Thirty thousand entries (already gone from the disk) keep the
// dialog up for seconds.
TEST_F(UninstHostileFileTest, AProgressDialogShowsWhileRemoving)
{
    const std::string app = temp.File("App");
    std::string text = "[General]\r\nProgramName=Robot App\r\n[Files]\r\n" + app + "\\a.exe\r\n";
    for (int i = 0; i < 30000; ++i)
        text += app + "\\gone" + std::to_string(i) + ".dat\r\n";
    text += app + "\\Sub\\b.dll\r\n[Folders]\r\n" + app + "\r\n" + app + "\\Sub\r\n";
    ASSERT_TRUE(WriteFileText(Info(), text));
    const TRobot robot(60000);

    TStartedProgram started = StartProgram("\"" + UninstallerProgramPath() + "\" \"" + Info() + "\"");
    TKernelHandle process(started.Process);
    const HWND question = robot.WaitForWindow({started.ProcessId, "Uninstall", DialogClass});
    robot.PostClick(question, IDYES);
    const HWND progress = robot.WaitForDialogShowing("Uninstall", "Removing Robot App...", false, question);
    const int position = robot.ProgressPosition(progress, IDC_PROGRESS_BAR);
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 100);
    robot.WaitUntilGone(progress);
    robot.Click(robot.WaitForDialogShowing("Uninstall", "Robot App was removed.", false, progress), IDOK);
    ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(FolderExistsOnDisk(app));
    EXPECT_FALSE(FileExists(Info()));
    ExpectBaitsKept("progress");
}

}  // namespace
