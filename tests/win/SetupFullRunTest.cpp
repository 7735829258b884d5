// Silent runs of packages that use the whole setup extension: several target folders, the
// folder mask, a temporary folder, a setup INF file, uninstall registration, the command
// after setup, the self-copy, and a locked target file.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "InfTestSupport.h"
#include "PackageWriter.h"
#include "install/win/ShLinks.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

// Runs a real copy of setup.exe on a package that switches many features on at once, then looks
// for the results on disk, in the registry, on the desktop and in the log. SetUp fills content, a
// test adjusts it, and Run builds the package from it, so a change made after Run has no effect on
// that run. The tag serves as product name and so ends up in the registry keys, the link and the
// uninstall file that the checks look for. What lands outside the temporary folder has to be
// removed by TearDown.
const char* const kUninstallKeys = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Waits up to ten seconds for a file that another process writes.
bool WaitForFile(const std::string& path)
{
    // The file is looked for before each sleep, so one that is already there costs no wait; 200
    // rounds of 50 ms make the ten seconds.
    for (int i = 0; i < 200 && !FileExists(path); ++i)
        Sleep(50);
    // Looks once more, because the file may appear during the last sleep. It may exist before its
    // contents are complete, so a true result says nothing about what can be read from it.
    return FileExists(path);
}

class SetupFullRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        // The process id and tick count keep the names of different runs apart in the registry and
        // on the desktop, which all runs share.
        tag = "ybfull-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = tag;
        TYBHeaderSL& header = content.header;
        header.Flags = pfSilent | pfDefaultFolder | pfUninstall | pfDeleteTempFolder | pfRunCommand | pfRunWithRunner;
        header.DefaultFolder = temp.File("main");
        header.TargetFolders.Add(temp.File("shared\\lib"));
        header.TargetFolders.Add(temp.File("scratch"));
        // Counts TargetFolders from 0, so 1 is scratch.
        header.TempFolderIndex = 1;
        // Bit n stands for target folder n and bit 31 for the chosen folder: 0x80000001 sets bits
        // 31 and 0. Bit 1 stays clear, which is why the uninstall file must not name scratch.tmp.
        header.FolderMask = 0x80000001u;  // the shared folder and the chosen one are recorded
        header.UninstallDir = temp.Path();
        header.RunCommand = TestProgramFolder() + "\\touch_file.exe";
        // The quotes keep the path, which contains spaces, a single argument; the word after it is
        // what the test later reads from that file.
        header.RunParams = "\"" + temp.File("command ran.txt") + "\" done";
        header.SetFileTime = true;
        header.FileTime = 44000.5;  // 18 June 2020 12:00
        header.SelfCopy = true;
        header.SelfCopyPath = temp.File("copies\\<ProductName>-setup.exe");
        header.SelfCopyRegKey = "Software\\ybtests\\<ProductName>";
        // The last field picks the folder: -1 is the chosen one, here main, and 0 or more is an
        // index into TargetFolders. The tests refer to entries by position, so new ones belong at
        // the end.
        content.files = {
            {"app\\main.txt", PatternBytes(2000, 1), true, -1},
            {"lib.dll", PatternBytes(3000, 2), true, 0},
            {"scratch.tmp", PatternBytes(10, 3), false, 1},
        };
    }
    void TearDown() override
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(kUninstallKeys + tag);
        // No root is set here: the default is the one under which the test finds what the INF
        // file's HKEY_CURRENT_USER section wrote.
        TRegistry user;
        user.DeleteKey("\\Software\\ybtests\\" + tag);
        RemoveFile(AppendPath(ShellFolderPath(CSIDL_DESKTOP), tag + ".lnk"));
        RemoveFile("C:\\ybfull-setup.log");
    }

    // Adds the setup INF file as the last entry, in the temporary folder.
    void AddSetupInf(const std::string& text)
    {
        // Taken before push_back, the size is the index the new entry is about to get: 3 after the
        // three files of SetUp. Files added later leave it valid, files inserted in front would
        // not.
        content.header.SetupInfIndex = static_cast<int16_t>(content.files.size());
        content.files.push_back({"setup.inf", std::vector<uint8_t>(text.begin(), text.end()), true, 1});
    }
    int Run()
    {
        // The log takes its name from this file name, so a new name must also go into Log and
        // TearDown.
        program = temp.File("ybfull-setup.exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, BuildPackage(content));
        return RunAndWait(program, "");
    }
    std::string Log() const { return ReadFileText("C:\\ybfull-setup.log"); }

    TTempFolder temp;
    TPackageContent content;
    std::string tag;
    std::string program;
};

TEST_F(SetupFullRunTest, EveryPartOfTheExtensionDoesItsWork)
{
    const std::string mainFile = temp.File("main\\app\\main.txt");
    const std::string doomed = temp.File("old version.txt");
    PutFileText(doomed, "to be deleted by the setup INF file");
    // A section name gives the registry root, and a colon parts the key from the value name. A
    // link line holds the name, the arguments in double angle brackets, the target and, after a
    // semicolon, the icon. The number is decimal: dword:42 must come back as 42, whereas a .reg
    // file would mean 66.
    AddSetupInf("[HKEY_CURRENT_USER]\r\n"
                "-(uk)Software\\ybtests\\" + tag + ":Text=<WindowsDir>\\app.ini\r\n"
                "Software\\ybtests\\" + tag + ":Number=dword:42\r\n"
                "[ShellLinks.Desktop]\r\n" + tag + "=<<-open>>" + mainFile + ";<WindowsDir>\\app.ico\r\n"
                "[File Attributes]\r\n" + mainFile + "=r\r\n"
                "[Delete Files]\r\n" + doomed + "\r\n");
    ASSERT_EQ(Run(), 0);

    // Files in their folders, stamped with the package's time; the temporary folder emptied.
    EXPECT_EQ(ReadFileText(mainFile), Text(content.files[0].data));
    EXPECT_EQ(ReadFileText(temp.File("shared\\lib\\lib.dll")), Text(content.files[1].data));
    EXPECT_FALSE(FileExists(temp.File("scratch\\scratch.tmp")));
    EXPECT_FALSE(FileExists(temp.File("scratch\\setup.inf")));
    // Dates count in days, so 1.0 / 86400 allows a difference of one second.
    EXPECT_NEAR(FileDate(temp.File("shared\\lib\\lib.dll")), 44000.5, 1.0 / 86400);

    // The setup INF file: registry, link, attributes, deletion.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\ybtests\\" + tag, false));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(StringValue(user, "Text"), std::string(windows) + "\\app.ini");
    EXPECT_EQ(IntegerValue(user, "Number"), 42);
    const std::string link = AppendPath(ShellFolderPath(CSIDL_DESKTOP), tag + ".lnk");
    const TLinkContent shortcut = ReadLink(link);
    ASSERT_TRUE(shortcut.loaded) << link;
    EXPECT_EQ(shortcut.target, mainFile);
    EXPECT_EQ(shortcut.arguments, "-open");
    EXPECT_EQ(shortcut.icon, std::string(windows) + "\\app.ico");
    EXPECT_NE(GetFileAttributesA(mainFile.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(FileExists(doomed));

    // The command ran, through the runner, before the program ended.
    EXPECT_EQ(ReadFileText(temp.File("command ran.txt")), "done");

    // Uninstall: the information file and the registration.
    const std::string info = ReadFileText(temp.File(tag + ".del"));
    // Each part is searched for on its own, so the order of the entries in the information file is
    // not tested.
    for (const std::string& part : std::vector<std::string>{"[Files]\r\n", mainFile, temp.File("shared\\lib\\lib.dll"), link,
                                    "[Folders]\r\n", temp.File("shared\\lib"), "ProgramName=" + tag,
                                    std::string("Software\\ybtests\\") + tag})
        EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;
    EXPECT_EQ(info.find(temp.File("scratch\\scratch.tmp")), std::string::npos) << info;
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kUninstallKeys + tag, false));
    EXPECT_NE(StringValue(machine, "UninstallString").find(temp.File(tag + ".del")), std::string::npos);

    // The self-copy and its registry value.
    const std::string copy = temp.File("copies\\" + tag + "-setup.exe");
    // Compared with the program that ran, not with the bare setup.exe, so the copy must hold the
    // embedded package too.
    EXPECT_EQ(ReadFileText(copy), ReadFileText(program));
    ASSERT_TRUE(user.OpenKey("\\Software\\ybtests\\" + tag, false));
    // The empty name reads the key's default value.
    EXPECT_EQ(StringValue(user, ""), copy);

    EXPECT_NE(Log().find("Hidden Message (Setup Message Code 261): \r\n\r\nSetup completed."), std::string::npos);
}

TEST_F(SetupFullRunTest, WithoutTheRunnerTheShellStartsTheCommand)
{
    // Without the runner, setup may end before the command has done its work, so the test waits
    // for the file instead of reading it at once.
    content.header.Flags &= ~pfRunWithRunner;
    content.header.SelfCopy = false;
    ASSERT_EQ(Run(), 0);
    ASSERT_TRUE(WaitForFile(temp.File("command ran.txt")));
}

TEST_F(SetupFullRunTest, ALockedFileIsReplacedAtTheNextStart)
{
    content.header.SelfCopy = false;
    const std::string locked = temp.File("shared\\lib\\lib.dll");
    ASSERT_TRUE(ForceFolders(temp.File("shared\\lib")));
    PutFileText(locked, "the version in use");
    {
        // Share mode 0 makes any other attempt to open the file fail while this handle is open.
        // The block ends the handle's life before the old version is read below.
        TFileHandle inUse(CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(inUse.Valid());
        // A locked target does not count as a failure: the exit code stays 0.
        ASSERT_EQ(Run(), 0);
    }
    // The new version waits beside the locked file under a temporary name, and the uninstall file
    // must record it under that name.
    const std::string fresh = temp.File("shared\\lib\\qx~00000.tmp");
    EXPECT_EQ(ReadFileText(fresh), Text(content.files[1].data));
    EXPECT_EQ(ReadFileText(locked), "the version in use");
    EXPECT_NE(Log().find("Hidden Message (Locked Files Code 260): \r\n\r\nFiles were extracted successfully.\r\n"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(FileExists(temp.File("command ran.txt"))) << "the notice replaces the command";
    EXPECT_NE(ReadFileText(temp.File(tag + ".del")).find(fresh), std::string::npos);

    // The pending replacement, where the system keeps it.
    EXPECT_NE(TakePendingRenames().find(PendingRename(fresh, locked)), std::string::npos);
}

}  // namespace
