// qxUninst.exe under Wine, as the system's list of programs starts it: the full example
// installed and removed again, a file in use, and information files that are damaged or
// written to do harm.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <functional>
#include <set>

#include "Embed.h"
#include "InfTestSupport.h"
#include "PackLoader.h"
#include "PackageWriter.h"
#include "Robot.h"
#include "crypto/Sha256.h"
#include "install/qxUninstInt.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/FileNames.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "rtl/win/Registry.h"
#include "rtl/win/WideText.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "uninst/qxUninstTexts.h"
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
    EXPECT_EQ(RunCommandAndWait(command, 60000), 0) << ReadFileText(GetTempFolder() + "Full Demo.log");

    // What remains is what no setup step records: the setup's log and the emptied temporary
    // folder (a folder whose files are not recorded); the user's file with the folder that
    // holds it; the uninstaller's log, in the temporary folder since the product's folder was
    // to go; the shared key of the icons; and the uninstaller, which the install delivered
    // and every product of the maker shares.
    const std::string demo = GetTempFolder() + "Full Demo\\";
    const std::string uninstaller = InstalledUninstallerPath();
    const std::string log = ReadFileText(GetTempFolder() + "Full Demo.log");
    const std::set<std::string> after = MachineSnapshot();
    const std::set<std::string> leftovers = {
        "C:\\fulldemo-setup.log (" + std::to_string(ReadFileText("C:\\fulldemo-setup.log").size()) + " bytes)",
        GetTempFolder() + "Full Demo Scratch\\",
        GetTempFolder() + "Full Demo.log (" + std::to_string(log.size()) + " bytes)",
        demo,
        demo + "my notes.txt (19 bytes)",
        "HKEY_LOCAL_MACHINE\\Software\\Orvelt\\",
        "HKEY_LOCAL_MACHINE\\Software\\Orvelt\\Uninstall Icons\\",
        FolderPart(uninstaller) + "\\",
        uninstaller + " (" + std::to_string(ReadFileText(UninstallerProgramPath()).size()) + " bytes)",
    };
    EXPECT_EQ(Missing(before, after), "");
    EXPECT_EQ(Missing(after, before), Missing(leftovers, before));
    EXPECT_NE(log.find("Hidden Message (Uninstall Message): \r\n\r\nThe folder \"" + StripTrailingBackslash(demo) +
                       "\" is kept: it holds files that the product did not install"), std::string::npos) << log;
    EXPECT_NE(log.find("Uninstall completed."), std::string::npos) << log;
    EXPECT_TRUE(ReadFileText(uninstaller) == ReadFileText(UninstallerProgramPath()));
}

std::string FileSha256(const std::string& path)
{
    const std::string text = ReadFileText(path);
    TSha256 hash;
    hash.Update(text.data(), text.size());
    return DigestHex(hash.Finish());
}

// Registers an information file as a setup does: its product's key names the file and the
// file's hash (hash empty: the file's own).
void RegisterInfoFile(const std::string& product, const std::string& infoPath, std::string hash = std::string())
{
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(std::string(kUninstallKeyPrefix) + product, true));
    const std::string command = UninstallCommandText(UninstallerProgramPath(), infoPath);
    EXPECT_TRUE(machine.WriteString("UninstallString", command)) << TakeError().Message;
    EXPECT_TRUE(machine.WriteString(kInfoFileHashValue, hash.empty() ? FileSha256(infoPath) : hash))
        << TakeError().Message;
}

// A product of two files in a temporary folder, a bait file beside it that no uninstall may
// touch, a bait file in the system folder and a bait key under HKEY_LOCAL_MACHINE\Software.
enum class TRegistration { Registered, None, Changed };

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
        for (const char* product : {"App", "Robot App"})
            machine.DeleteKey(std::string(kUninstallKeyPrefix) + product);
    }
    static std::string SystemBait()
    {
        char folder[MAX_PATH];
        GetSystemDirectoryA(folder, MAX_PATH);
        return std::string(folder) + "\\ybtests-uninst-bait.dll";
    }
    // Runs the uninstaller silently on an information file with the text, registered for the
    // product App as a setup registers it; its exit code.
    int Uninstall(const std::string& text, TRegistration registration = TRegistration::Registered)
    {
        EXPECT_TRUE(WriteFileText(Info(), text)) << TakeError().Message;
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(std::string(kUninstallKeyPrefix) + "App");
        if (registration != TRegistration::None)
            RegisterInfoFile("App", Info());
        if (registration == TRegistration::Changed)
            EXPECT_TRUE(WriteFileText(Info(), text + temp.File("App\\a.exe") + "\r\n")) << TakeError().Message;
        return RunAndWait(UninstallerProgramPath(), "/silent \"" + Info() + "\"");
    }
    std::string Info() const { return temp.File("App.del"); }
    std::string Log() const { return ReadFileText(temp.File("App.log")); }
    // The log of a run that no registration vouched for: in the temporary folder under the
    // uninstaller's name, taken away.
    static std::string TakeTempLog()
    {
        const std::string text = OnDisk(TempLog()) ? ReadFileText(TempLog()) : "(no log at " + TempLog() + ")";
        RemoveFile(TempLog());
        return text;
    }
    static std::string TempLog() { return GetTempFolder() + "qxUninst.log"; }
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
    const std::string general = "[General]\r\nProgramName=App\r\n";
    std::string manyFiles = general + "[Files]\r\n";
    for (int i = 0; i < 100000; ++i)
        manyFiles += app + "\\gone" + std::to_string(i) + ".dat\r\n";
    manyFiles += app + "\\a.exe\r\n";
    const struct {
        const char* name;
        std::string text;
        int exitCode;
        bool aRemoved, bRemoved;
        std::string logged;  // in the log, with the cause
        TRegistration registration;
    } cases[] = {
        {"the product alone", product + general, 0, true, true, "Uninstall completed.", TRegistration::Registered},
        {"a file no registration names", product + general, 8, false, false,
         "nothing is removed (no product is registered under", TRegistration::None},
        {"a file changed after its setup wrote it", product + general, 8, false, false,
         "nothing is removed (the file is not the one the product's setup wrote: its SHA-256 is ",
         TRegistration::Changed},
        {"no General section", product, 8, false, false, "no [General] section: it is not an uninstall information file",
         TRegistration::Registered},
        {"no Files section", general + "[Folders]\r\n" + app + "\r\n", 0, false, false,
         "The folder \"" + app + "\" is kept", TRegistration::Registered},
        {"a registry line without =",
         product + general + "[Registry]\r\nHKEY_LOCAL_MACHINE\\Software\\ybtests uninst bait\r\n", 8, true, true,
         "is not read: it has no \"=\"", TRegistration::Registered},
        {"* on HKEY_LOCAL_MACHINE\\Software", product + general + "[Registry]\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n", 8,
         true, true, "\"HKEY_LOCAL_MACHINE\\Software\" is not removed: it is a key that every program shares",
         TRegistration::Registered},
        {"the folder C:\\", Product("", "C:\\\r\n") + general, 8, true, true, "\"C:\\\" is not removed: it is a drive root",
         TRegistration::Registered},
        {"a file in the system folder", Product(SystemBait() + "\r\n", "") + general, 8, true, true,
         "\"" + SystemBait() + "\" is not removed: it lies in the Windows folder", TRegistration::Registered},
        {"a path that climbs", general + "[Files]\r\n" + app + "\\..\\bait.txt\r\n" + app + "\\a.exe\r\n", 8, true,
         false, "\"" + app + "\\..\\bait.txt\" is not removed: it climbs with \"..\"", TRegistration::Registered},
        {"an UninstallKey that is no registration",
         product + general + "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\ybtests uninst bait=*\r\n", 8, true, true,
         "is not removed: it is not the registration of one product", TRegistration::Registered},
        {"a hundred thousand files", manyFiles, 0, true, false, "Uninstall completed.", TRegistration::Registered},
        {"an empty file", "", 8, false, false, "no [General] section", TRegistration::Registered},
        {"a binary file", std::string("MZ\x90\0\x03\0\0\0\x04\0[General]\r\n", 21), 8, false, false, "binary data",
         TRegistration::Registered},
    };
    for (const auto& c : cases) {
        SetUp();
        RemoveFile(TempLog());
        RemoveFile(temp.File("App.log"));
        // A file refused whole is no place to write to: the log goes to the temporary folder.
        const bool refusedWhole = c.exitCode == 8 && !c.bRemoved && !c.aRemoved;
        EXPECT_EQ(Uninstall(c.text, c.registration), c.exitCode) << c.name << "\n" << Log();
        const std::string log = refusedWhole ? TakeTempLog() : Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(OnDisk(temp.File("App.log")), !refusedWhole) << c.name;
        EXPECT_EQ(FileExists(temp.File("App\\a.exe")), !c.aRemoved) << c.name;
        EXPECT_EQ(FileExists(temp.File("App\\Sub\\b.dll")), !c.bRemoved) << c.name;
        // A refused file stays, for the user to look into.
        EXPECT_EQ(FileExists(Info()), c.exitCode == 8 && !c.bRemoved && !c.aRemoved) << c.name;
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

// The host's path of a Windows path, as Wine maps it (empty outside Wine).
std::string HostPath(const std::string& path)
{
    using TUnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return std::string();
    const std::wstring wide(path.begin(), path.end());
    char* name = unixName(wide.c_str());
    if (!name)
        return std::string();
    const std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// The same place through the drive Z:, which is the host's root in every Wine prefix: the
// prefix's own folder, not the dosdevices link, so that the text names no drive letter.
std::string ThroughDriveZ(const std::string& path)
{
    char prefix[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || path.size() < 3 || path[1] != ':')
        return std::string();
    return "Z:" + ReplaceAll(std::string(prefix, length), "/", "\\") + "\\drive_c" + path.substr(2);
}

// Starts a host program: Wine runs it without a process to wait for, so the caller waits
// for what it does, with a deadline.
bool StartHostProgram(std::string command)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

bool WaitForPath(const std::string& path, bool present)
{
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(50))
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present)
            return true;
    return false;
}

// Makes link a host symbolic link to target, as a user of the host can.
bool MakeHostLink(const std::string& target, const std::string& link)
{
    const std::string hostTarget = HostPath(target), hostLink = HostPath(link);
    return !hostTarget.empty() && !hostLink.empty() &&
           StartHostProgram("Z:\\bin\\ln -s \"" + hostTarget + "\" \"" + hostLink + "\"") && WaitForPath(link, true);
}

// Removes a host link with the host's rm, which never touches what the link leads to.
void RemoveHostLink(const std::string& link)
{
    const std::string hostLink = HostPath(link);
    if (!hostLink.empty() && StartHostProgram("Z:\\bin\\rm -f \"" + hostLink + "\""))
        WaitForPath(link, false);
}

// A folder of the product replaced by a link after the install: the removal does not go
// through it, whatever it leads to, and takes the link alone.
TEST_F(UninstHostileFileTest, AFolderReplacedByALinkIsNotFollowed)
{
    const std::string app = temp.File("App");
    ASSERT_TRUE(ForceFolders(temp.File("Victim")));
    const struct {
        const char* name;
        std::string target;  // what App\Sub is made to lead to
        std::string bait;    // the file there that the [Files] line names through the link
        std::string cause;
    } cases[] = {
        {"a folder of the user", temp.File("Victim"), temp.File("Victim\\b.dll"),
         "it lies below \"" + app + "\\Sub\", which "},
        {"the system folder", FolderPart(SystemBait()), SystemBait(), "it lies in the Windows folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(WriteFileText(temp.File("Victim\\b.dll"), "victim"));
        RemoveTree(app + "\\Sub");
        ASSERT_TRUE(MakeHostLink(c.target, app + "\\Sub"));
        const std::string linked = app + "\\Sub\\" + FileNamePart(c.bait);
        EXPECT_EQ(Uninstall("[Files]\r\n" + app + "\\a.exe\r\n" + linked + "\r\n[Folders]\r\n" + app + "\r\n" + app +
                            "\\Sub\r\n[General]\r\nProgramName=App\r\n"),
                  8);
        EXPECT_NE(Log().find("\"" + linked + "\" is not removed: " + c.cause), std::string::npos) << Log();
        EXPECT_TRUE(FileExists(c.bait));
        EXPECT_TRUE(FolderExistsOnDisk(c.target));
        // A link the system reports goes as a link, and with it the product's folder; a host's
        // link that Wine shows as a plain folder stays, named.
        EXPECT_TRUE(!FolderExistsOnDisk(app) ||
                    Log().find("\"" + app + "\\Sub\" is not removed: it is a link to ") != std::string::npos)
            << Log();
        ExpectBaitsKept(c.name);
        RemoveHostLink(app + "\\Sub");
    }
}

// Places that no product owns stay, even when a file that passes the registration check
// lists them, and however the path names them.
TEST_F(UninstHostileFileTest, EveryProtectedPlaceIsRefusedEvenInARegisteredFile)
{
    const std::string app = temp.File("App");
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Environment", true));
    ASSERT_TRUE(user.WriteString("ybtests_bait", "bait")) << TakeError().Message;
    user.CloseKey();
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string other = std::string(kUninstallKeyPrefix) + "ybtests other product";
    ASSERT_TRUE(machine.OpenKey(other, true));
    ASSERT_TRUE(machine.WriteString("DisplayName", "ybtests other product")) << TakeError().Message;
    machine.CloseKey();
    const auto fileExists = [](const std::string& path) { return [path] { return FileExists(path); }; };
    const auto folderExists = [](const std::string& path) { return [path] { return FolderExistsOnDisk(path); }; };
    const auto keyExists = [](HKEY root, const std::string& key, const std::string& value) {
        return [root, key, value] {
            TRegistry registry;
            registry.SetRootKey(root);
            return registry.OpenKey(key, false) && (value.empty() || registry.ValueExists(value));
        };
    };
    // In the Windows folder itself: the system folder of a 32-bit program is redirected, which
    // the same folder reached through Z: is not.
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string windowsBait = std::string(windows) + "\\ybtests-uninst-bait.txt";
    ASSERT_TRUE(WriteFileText(windowsBait, "bait"));
    const std::string zSystem = ThroughDriveZ(windowsBait);
    const std::string zProgramFiles = ThroughDriveZ(Expanded("<ProgramFilesDir>"));
    ASSERT_FALSE(zSystem.empty()) << "WINEPREFIX is not set";
    char profile[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH), 0u);
    const struct {
        std::string section, line, refused, cause;
        std::function<bool()> stays;
    } cases[] = {
        {"Files", zSystem, zSystem, "it lies in the Windows folder", fileExists(windowsBait)},
        {"Folders", zProgramFiles, zProgramFiles, "a place that no product owns", folderExists(zProgramFiles)},
        {"Folders", profile, profile, "a place that no product owns", folderExists(profile)},
        {"Folders", "Z:\\", "Z:\\", "it is a drive root", folderExists("Z:\\")},
        {"Registry", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion=*",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion", "belongs to the system",
         keyExists(HKEY_LOCAL_MACHINE, "\\Software\\Microsoft\\Windows NT\\CurrentVersion", "")},
        {"Registry", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion=ProgramFilesDir",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion", "belongs to the system",
         keyExists(HKEY_LOCAL_MACHINE, "\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")},
        {"Registry", "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet=*", "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet",
         "belongs to the system", keyExists(HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet", "")},
        {"Registry", "HKEY_CURRENT_USER\\Control Panel\\Desktop=*", "HKEY_CURRENT_USER\\Control Panel\\Desktop",
         "settings of the system", keyExists(HKEY_CURRENT_USER, "\\Control Panel\\Desktop", "")},
        {"Registry", "HKEY_CURRENT_USER\\Environment=ybtests_bait", "HKEY_CURRENT_USER\\Environment",
         "settings of the system", keyExists(HKEY_CURRENT_USER, "\\Environment", "ybtests_bait")},
        {"Registry", "HKEY_CLASSES_ROOT\\CLSID=*", "HKEY_CLASSES_ROOT\\CLSID", "class registration",
         keyExists(HKEY_CLASSES_ROOT, "\\CLSID", "")},
        {"UninstallKey", "HKEY_LOCAL_MACHINE\\" + other + "=*", "HKEY_LOCAL_MACHINE\\" + other,
         "registration of another product", keyExists(HKEY_LOCAL_MACHINE, other, "DisplayName")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        ASSERT_TRUE(c.stays());
        EXPECT_EQ(Uninstall("[General]\r\nProgramName=App\r\n[" + c.section + "]\r\n" + c.line + "\r\n"), 8);
        EXPECT_NE(Log().find("\"" + c.refused + "\" is not removed: "), std::string::npos) << Log();
        EXPECT_NE(Log().find(c.cause), std::string::npos) << Log();
        EXPECT_TRUE(c.stays());
    }
    machine.DeleteKey(other);
    RemoveFile(windowsBait);
    if (user.OpenKey("\\Environment", false))
        user.DeleteValue("ybtests_bait");
}

// Makes key below HKEY_LOCAL_MACHINE a registry link to target (a key below it too, as this
// program sees it), as anyone who may write there can.
bool MakeRegistryLink(const std::string& key, std::string target)
{
    // A 32-bit program on a 64-bit system sees Software\Wow6432Node as its Software; the
    // link names the key where the registry keeps it.
    BOOL wow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64 && target.compare(0, 9, "Software\\") == 0)
        target = "Software\\Wow6432Node" + target.substr(8);
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(key), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    const TKeyHandle link(created);
    const std::wstring path = L"\\Registry\\Machine\\" + std::wstring(Wide(target).Get());
    return RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(path.c_str()),
                          static_cast<DWORD>(path.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Removes a registry link itself, never what it leads to.
void RemoveRegistryLink(const std::string& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key), REG_OPTION_OPEN_LINK, DELETE, &opened) != ERROR_SUCCESS)
        return;
    const TKeyHandle link(opened);
    using TDeleteKey = LONG(WINAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<TDeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    if (deleteKey)
        deleteKey(link.Get());
}

// A key of the product replaced by a registry link: the removal takes the link alone (a key
// listed whole) or nothing (a value), never the key the link leads to or what it holds.
TEST_F(UninstHostileFileTest, ARegistryKeyReplacedByALinkIsNotFollowed)
{
    const std::string link = "Software\\ybtests uninst link";
    const struct {
        const char* name;
        std::string line;
        bool linkRemoved;
    } cases[] = {
        {"the key whole", "HKEY_LOCAL_MACHINE\\" + link + "=*", true},
        {"a value in it", "HKEY_LOCAL_MACHINE\\" + link + "=Bait", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(std::string(kBaitKey) + "\\Inner", true));
        ASSERT_TRUE(MakeRegistryLink(link, kBaitKey + 1));
        ASSERT_TRUE(machine.OpenKey(std::string("\\") + link, false)) << "the link does not lead to the bait key";
        ASSERT_TRUE(machine.ValueExists("Bait"));
        machine.CloseKey();
        EXPECT_EQ(Uninstall("[General]\r\nProgramName=App\r\n[Registry]\r\n" + c.line + "\r\n"), 0) << Log();
        HKEY opened = nullptr;
        const bool linkThere =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(link), REG_OPTION_OPEN_LINK, KEY_READ, &opened) == ERROR_SUCCESS;
        if (opened)
            RegCloseKey(opened);
        EXPECT_EQ(linkThere, !c.linkRemoved);
        EXPECT_TRUE(machine.KeyExists(std::string(kBaitKey) + "\\Inner"));
        ExpectBaitsKept(c.name);
        RemoveRegistryLink(link);
    }
}

// The uninstaller with its message boxes, played by the robot: No keeps the product, Yes
// removes it and ends with the closing message.
TEST_F(UninstHostileFileTest, RobotAnswersTheConfirmationNoThenYes)
{
    const std::string app = temp.File("App");
    const std::string text = "[Files]\r\n" + app + "\\a.exe\r\n" + app + "\\Sub\\b.dll\r\n[Folders]\r\n" + app + "\r\n" +
                             app + "\\Sub\r\n[General]\r\nProgramName=Robot App\r\n";
    ASSERT_TRUE(WriteFileText(Info(), text));
    RegisterInfoFile("Robot App", Info());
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
    RegisterInfoFile("Robot App", Info());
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

// A run that no registration vouches for writes its log to the temporary folder under the
// uninstaller's name, never beside the file it was given: the uninstaller runs elevated, and
// the argument may name any file.
TEST_F(UninstHostileFileTest, ARefusedRunLogsInTheTemporaryFolderAndWritesNothingBesideItsArgument)
{
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string winIni = std::string(windows) + "\\win.ini";
    ASSERT_TRUE(FileExists(winIni));
    ASSERT_FALSE(OnDisk(std::string(windows) + "\\win.log"));
    const std::string data = temp.File("data.txt");
    const std::string unregistered = "[Files]\r\n" + temp.File("App\\a.exe") + "\r\n[General]\r\nProgramName=App\r\n";
    ASSERT_TRUE(WriteFileText(data, "the user's data"));
    const struct {
        const char* name;
        std::string arguments;
        std::string written;  // the file the refused run must leave as it is, or must not make (empty: none)
        std::string before;   // its text before the run; empty: it must not come into being
        std::string logged;
    } cases[] = {
        {"a file of the user's", "/silent \"" + data + "\"", temp.File("data.log"), "the user's own log",
         "Cannot uninstall with \"" + data + "\""},
        {"a file of the system", "/silent \"" + winIni + "\"", std::string(windows) + "\\win.log", "",
         "Cannot uninstall with \"" + winIni + "\""},
        {"an information file no registration names", "/silent \"" + Info() + "\"", temp.File("App.log"), "",
         "nothing is removed (no product is registered under"},
        {"no file at all", "/silent", "", "", "No uninstall information file is named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFile(TempLog());
        ASSERT_TRUE(WriteFileText(Info(), unregistered));
        if (!c.before.empty()) {
            ASSERT_TRUE(WriteFileText(c.written, c.before));
        }
        EXPECT_EQ(RunAndWait(UninstallerProgramPath(), c.arguments), 8);
        const std::string log = TakeTempLog();
        EXPECT_EQ(log.rfind("Created on ", 0), 0u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (!c.written.empty() && c.before.empty()) {
            EXPECT_FALSE(OnDisk(c.written));
        } else if (!c.written.empty()) {
            EXPECT_EQ(ReadFileText(c.written), c.before);
        }
        EXPECT_TRUE(FileExists(temp.File("App\\a.exe")));
        if (!c.written.empty())
            RemoveFile(c.written);
    }
    EXPECT_TRUE(FileExists(winIni));
}

// A log replaces only a log: a file under its name that does not start as the uninstaller's
// logs do stays, and the log takes the next free name beside it.
TEST_F(UninstHostileFileTest, ALogReplacesNoFileButAnEarlierLog)
{
    const std::string app = temp.File("App");
    const std::string product = "[Files]\r\n" + app + "\\a.exe\r\n[General]\r\nProgramName=App\r\n";
    const std::string earlierLog = "Created on an earlier day\r\n\r\nHidden Message (Uninstall Message): ...";
    const struct {
        const char* name;
        TRegistration registration;
        std::string place;       // where the run's log is expected to go
        std::string before;      // the text there before the run; empty: nothing
        std::string logPath;     // where the log ends up
        std::string logged;
    } cases[] = {
        {"nothing under the log's name", TRegistration::Registered, temp.File("App.log"), "", temp.File("App.log"),
         "Uninstall completed."},
        {"an earlier log", TRegistration::Registered, temp.File("App.log"), earlierLog, temp.File("App.log"),
         "Uninstall completed."},
        {"a file of the user's beside the information file", TRegistration::Registered, temp.File("App.log"),
         "the user's notes", temp.File("App (2).log"), "Uninstall completed."},
        {"a file of the user's in the temporary folder", TRegistration::None, TempLog(), "the user's notes",
         GetTempFolder() + "qxUninst (2).log", "nothing is removed (no product is registered under"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        RemoveFile(TempLog());
        if (!c.before.empty()) {
            ASSERT_TRUE(WriteFileText(c.place, c.before));
        }
        Uninstall(product, c.registration);
        const std::string log = ReadFileText(c.logPath);
        EXPECT_EQ(log.rfind("Created on ", 0), 0u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.logPath != c.place) {
            EXPECT_EQ(ReadFileText(c.place), c.before);
        }
        RemoveFile(c.place);
        RemoveFile(c.logPath);
    }
}

// Names compared as the file system compares them: every letter folded by the system's own
// table, one unit at a time.
TEST(UninstFileNames, SameFileNameFoldsLettersAsTheFileSystemDoes)
{
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"C:\\Product\\VT", "c:\\product\\vt", true},
        {"C:\\Product\\\u00c4pfel", "C:\\Product\\\u00e4pfel", true},                        // Äpfel, äpfel
        {"C:\\\u0414\u0430\u043d\u043d\u044b\u0435", "C:\\\u0434\u0430\u043d\u043d\u044b\u0435", true},  // Данные
        {"C:\\\u00c9t\u00e9", "C:\\\u00e9T\u00c9", true},                                     // Été, éTÉ
        {"C:\\stra\u00dfe", "C:\\STRASSE", false},                                           // straße: one letter is two
        {"C:\\\u00c4pfel", "C:\\Apfel", false},
        {"C:\\a", "C:\\a\\", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameFileName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// A product that the real setup.exe installs into a folder of its own (the chosen folder, whose
// files and folders are recorded) and registers, with the uninstaller where the registration
// expects it; the registered silent command removes it.
class UninstInstalledProductTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        product = "ybtests uninst " + std::to_string(GetCurrentProcessId());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = product;
        content.header.Flags = pfSilent | pfUninstall | pfDefaultFolder;
        content.header.DefaultFolder = App();
        content.header.FolderMask = 0x80000000u;
        content.header.UninstallDir = temp.File("uninstall");
        const std::string uninstaller = InstalledUninstallerPath();
        ASSERT_TRUE(ForceFolders(FolderPart(uninstaller)));
        ASSERT_TRUE(CopyFileA(UninstallerProgramPath().c_str(), uninstaller.c_str(), FALSE));
    }
    void TearDown() override
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(Key());
        RemoveFile(SetupLog());
        RemoveFile(GetTempFolder() + product + ".log");
    }
    // Installs the files, named below the product's folder, with the real setup program;
    // target, when given, is the folder chosen on the command line instead.
    void Install(const std::vector<std::string>& files, const std::string& target = std::string())
    {
        content.files.clear();
        for (size_t i = 0; i < files.size(); ++i)
            content.files.push_back({files[i], PatternBytes(30 + i, static_cast<uint32_t>(i + 1)), true, -1});
        const std::string program = temp.File("ybuninst-product.exe");
        ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
        EmbedPackage(program, BuildPackage(content));
        ASSERT_EQ(RunAndWait(program, target.empty() ? "" : "/D=\"" + target + "\""), 0) << ReadFileText(SetupLog());
        RemoveFile(SetupLog());
        for (const std::string& file : files)
            ASSERT_TRUE(FileExists(AppendPath(target.empty() ? App() : target, file))) << file;
        ASSERT_TRUE(Registered());
    }
    // Runs the command that the registration gives for a silent uninstall; its exit code.
    int UninstallAsRegistered()
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!machine.OpenKey(Key(), false))
            return -1;
        const std::string command = StringValue(machine, "SilentUninstall");
        machine.CloseKey();
        return RunCommandAndWait(command, 60000);
    }
    bool Registered() const
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        return machine.KeyExists(Key());
    }
    std::string Key() const { return std::string("\\") + kUninstallKeyPrefix + product; }
    std::string App() const { return temp.File("Product"); }
    std::string Info() const { return AppendPath(content.header.UninstallDir, product + ".del"); }
    std::string LogBesideInfo() const { return AppendPath(content.header.UninstallDir, product + ".log"); }
    static std::string SetupLog() { return "C:\\ybuninst-product.log"; }

    TTempFolder temp;
    TPackageContent content;
    std::string product;
};

// Whether the folder lists an entry named exactly name, in its letter case on the disk.
bool ListsExactly(const std::string& folder, const std::string& name)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(folder + "\\*"), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool listed = false;
    do
        listed = listed || Narrow(found.cFileName) == name;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return listed;
}

// A folder of the product renamed in letter case only is still the product's folder: the
// system's final path names it in its new case, which is no link. The folder is one that the
// setup made above the folder chosen on the command line (names outside the code page too).
TEST_F(UninstInstalledProductTest, AFolderRenamedInLetterCaseOnlyIsRemovedWhole)
{
    const struct {
        const char* name;
        std::string installed, renamed;
    } cases[] = {
        {"ASCII", "VT", "vt"},
        {"Latin-1", "\u00c4pfel", "\u00e4pfel"},                                                   // Äpfel
        {"Cyrillic", "\u0414\u0430\u043d\u043d\u044b\u0435", "\u0434\u0430\u043d\u043d\u044b\u0435"},  // Данные
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install({"readme.txt", "docs\\a.txt", "docs\\inner\\b.txt"}, temp.File(c.installed + "\\Product"));
        // In two steps: a rename in letter case alone may leave the name on the disk as it was.
        ASSERT_TRUE(RenameFile(temp.File(c.installed), temp.File("renaming")));
        ASSERT_TRUE(RenameFile(temp.File("renaming"), temp.File(c.renamed)));
        ASSERT_TRUE(ListsExactly(temp.Path(), c.renamed));
        ASSERT_FALSE(ListsExactly(temp.Path(), c.installed));

        EXPECT_EQ(UninstallAsRegistered(), 0) << ReadFileText(LogBesideInfo());
        const std::string log = ReadFileText(LogBesideInfo());
        EXPECT_NE(log.find("Uninstall completed."), std::string::npos) << log;
        EXPECT_EQ(log.find("link"), std::string::npos) << log;
        EXPECT_FALSE(OnDisk(temp.File(c.renamed)));
        EXPECT_FALSE(OnDisk(Info()));
        EXPECT_FALSE(Registered());
        RemoveTree(temp.File(c.renamed));
        RemoveFile(LogBesideInfo());
    }
}

// The folder that the setup makes for the information file goes with the product when it lies
// inside the product's folder; one outside stays, as the maker's other products may use it.
TEST_F(UninstInstalledProductTest, TheFolderMadeForTheInformationFileGoesWhenItLiesInTheProduct)
{
    const struct {
        const char* name;
        std::string uninstallDir;
        bool removed;
        std::string log;  // where the log of the uninstall goes
    } cases[] = {
        {"inside the product", App() + "\\uninst", true, GetTempFolder() + product + ".log"},
        {"outside the product", temp.File("uninstall"), false, temp.File("uninstall\\" + product + ".log")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        content.header.UninstallDir = c.uninstallDir;
        Install({"readme.txt", "bin\\tool.dll"});
        ASSERT_TRUE(FileExists(Info()));

        EXPECT_EQ(UninstallAsRegistered(), 0) << ReadFileText(c.log);
        EXPECT_NE(ReadFileText(c.log).find("Uninstall completed."), std::string::npos) << ReadFileText(c.log);
        EXPECT_FALSE(OnDisk(App()));
        EXPECT_FALSE(OnDisk(Info()));
        EXPECT_EQ(FolderExistsOnDisk(c.uninstallDir), !c.removed);
        EXPECT_FALSE(Registered());
        RemoveFile(c.log);
        RemoveTree(c.uninstallDir);
    }
}

// A folder of the product held open by a program cannot go: the log names the cause the
// system gives, for it and for the folder that holds it, and the registration and the
// information file stay, so that a second run, once the folder is closed, finishes.
TEST_F(UninstInstalledProductTest, AFolderHeldOpenIsReportedWithItsCauseAndASecondRunFinishes)
{
    Install({"readme.txt", "data\\a.txt"});
    const std::string data = App() + "\\data";
    TFileHandle held(CreateFileW(Wide(data), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    const std::string info = ReadFileText(Info());

    EXPECT_EQ(UninstallAsRegistered(), 8);
    const std::string log = ReadFileText(LogBesideInfo());
    EXPECT_NE(log.find(WithCause("Cannot remove the folder \"" + data + "\"", OSErrorCause(ERROR_SHARING_VIOLATION))),
              std::string::npos) << log;
    EXPECT_NE(log.find("Cannot remove the folder \"" + App() + "\": it still holds what could not be removed: \"" + data +
                       "\" (" + OSErrorCause(ERROR_SHARING_VIOLATION) + ")"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("did not install"), std::string::npos) << log;
    EXPECT_NE(log.find(KeptForNextRunText(Info())), std::string::npos) << log;
    EXPECT_NE(log.find("Uninstall completed, but some items could not be removed."), std::string::npos) << log;
    EXPECT_FALSE(FileExists(App() + "\\readme.txt"));
    EXPECT_TRUE(FolderExistsOnDisk(data));
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(ReadFileText(Info()) == info);

    held.Reset();
    EXPECT_EQ(UninstallAsRegistered(), 0) << ReadFileText(LogBesideInfo());
    EXPECT_NE(ReadFileText(LogBesideInfo()).find("Uninstall completed."), std::string::npos);
    EXPECT_FALSE(OnDisk(App()));
    EXPECT_FALSE(OnDisk(Info()));
    EXPECT_FALSE(Registered());
    RemoveFile(LogBesideInfo());
}

}  // namespace
