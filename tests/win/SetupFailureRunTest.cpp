// Silent runs that must fail, and say so: exit code 8, a log entry that names the object and
// the cause, the closing entry, and nothing left that looks installed.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "InfTestSupport.h"
#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

// ExpectFailure compares this with the end of the log, so it has to be the last thing a failed run
// writes; an entry after it fails the check as well.
const char* const kClosingEntry = "Error (Setup Message Code 261): \r\n\r\nSetup aborted.";
const char* const kUninstallKeys = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The small volume that the test scripts mount for the tests, when they can.
const char* const kSmallVolume = "Y:\\";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Overwrites two existing bytes, low byte first. The unsigned cast before the shift gives a
// negative value its two's complement pattern: 3000 (0x0BB8) becomes B8 0B, and -1 becomes FF FF.
// Both bytes must already lie inside the vector, since nothing is appended.
void PutI16(std::vector<uint8_t>& bytes, size_t at, int16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// The same for four bytes, with shifts by 0, 8, 16 and 24; -1 becomes four times FF.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// One failing run: a silent package that installs below a temporary folder, registers for
// uninstall and writes its log to C:\ybfail-setup.log.
class TFailingRun {
public:
    TFailingRun()
    {
        KeepLinksOffTheHostDesktop();
        // The tag marks what a run may leave outside its temporary folder: the uninstall key, the
        // test key in the registry and the entry on the desktop. The destructor finds them again
        // by it, so it must not change once the content uses it.
        tag = "ybfail-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = tag;
        // pfSilent lets the run end without anyone answering a box. pfUninstall makes it register,
        // without which the check for a left registration would prove nothing.
        content.header.Flags = pfSilent | pfDefaultFolder | pfUninstall;
        content.header.DefaultFolder = Target();
        content.header.UninstallDir = temp.File("uninstall");
        content.files.push_back({"first.txt", PatternBytes(100, 1), true, -1});
    }
    // Removes what lies outside the temporary folder, whether or not this run got as far as making
    // it. temp is a member and is destroyed after this body, so its path can still be used here.
    ~TFailingRun()
    {
        RemoveFile(AppendPath(ShellFolderPath(CSIDL_DESKTOP), tag));
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.DeleteKey(kUninstallKeys + tag);
        TRegistry user;
        user.DeleteKey("\\Software\\ybtests\\" + tag);
        RemoveFile(LogPath());
    }

    std::string Target() const { return temp.File("target"); }
    // One fixed path for every run, so two of these runs must not go on at the same time.
    std::string LogPath() const { return "C:\\ybfail-setup.log"; }
    // The setup INF file as the last entry.
    void AddSetupInf(const std::string& text)
    {
        // Taken before the push_back, when the size is still the index that the new entry will
        // get: 1 with first.txt alone.
        content.header.SetupInfIndex = static_cast<int16_t>(content.files.size());
        content.files.push_back({"setup.inf", Bytes(text), true, -1});
    }
    // Copies the setup program, embeds the package in the copy and returns the exit code of the
    // finished run. The FALSE lets the copy overwrite an earlier one, so that one object can run
    // several packages in turn. The copy's base name matches that of the log in LogPath.
    int Run(const std::vector<uint8_t>& package)
    {
        const std::string program = temp.File("ybfail-setup.exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, package);
        return RunAndWait(program, "");
    }
    int Run() { return Run(BuildPackage(content)); }
    // The package with the stored data of file index overwritten from offset keep on, as
    // damaged compressed data; empty when the data cannot be found.
    std::vector<uint8_t> PackageWithDamagedFile(size_t index, size_t keep)
    {
        std::vector<uint8_t> package = BuildPackage(content);
        TFileInfo entry;
        // Encodes the entry once more and looks for the result in the package. This works as long
        // as the same settings give the same bytes here and in BuildPackage; otherwise the caller
        // gets an empty package.
        const std::vector<uint8_t> stored = EncodeFile(content.files[index], "", 6, entry);
        const auto at = std::search(package.begin(), package.end(), stored.begin(), stored.end());
        // With keep at or past the stored size nothing would be damaged and the test would run an
        // intact package, so this too gives an empty result.
        if (at == package.end() || stored.size() <= keep)
            return {};
        // The length stays the same, so the sizes in the file table still fit and the fault shows
        // only when the data is decoded. With keep 100 the bytes 0 to 99 stay as they were.
        std::fill(at + static_cast<std::ptrdiff_t>(keep), at + static_cast<std::ptrdiff_t>(stored.size()), uint8_t(0xA5));
        return package;
    }
    std::string Log() const { return FileExists(LogPath()) ? ReadFileText(LogPath()) : std::string(); }
    bool Registered() const
    {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        return machine.KeyExists(kUninstallKeys + tag) || FileExists(temp.File("uninstall\\" + tag + ".del"));
    }
    // The common verdict of a failed silent run; the log entry must hold every text of causes.
    void ExpectFailure(const std::vector<std::string>& causes)
    {
        const std::string log = Log();
        // A failed ASSERT leaves only this method, not the test that called it; the test goes on
        // with its next line.
        ASSERT_FALSE(log.empty()) << "no log";
        const std::string closing = kClosingEntry;
        // A log shorter than the closing entry is compared whole, because the unsigned subtraction
        // would wrap round and substr would throw.
        EXPECT_EQ(log.size() >= closing.size() ? log.substr(log.size() - closing.size()) : log, closing) << log;
        for (const std::string& cause : causes)
            EXPECT_NE(log.find(cause), std::string::npos) << "\"" << cause << "\" is not in the log:\n" << log;
        EXPECT_FALSE(Registered());
    }

    TTempFolder temp;
    TPackageContent content;
    std::string tag;
};

// One row of the table: arrange spoils a fresh run before it starts, in its content or on the
// disk, and each text in causes must then stand in the log. The text in what only labels a failed
// check.
struct TFailure {
    const char* what;
    std::function<void(TFailingRun&)> arrange;
    std::vector<std::string> causes;
};

TEST(SetupFailureRun, EveryFaultEndsWithExitCodeEightItsCauseAndTheClosingEntry)
{
    // A registry key name holds at most 255 characters, so a key with this one cannot be created.
    // It is declared before the table because one row's function keeps a reference to it.
    const std::string longName(300, 'k');
    const std::vector<TFailure> failures = {
        {"a DWORD that is no number",
         [](TFailingRun& t) { t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + ":N=DWORD:xyz\r\n"); },
         {"Error (Setup Error)", "setup.inf", ":N=DWORD:xyz\" of [HKEY_CURRENT_USER]", "'xyz' is not a valid integer value"}},
        {"a DWORD out of range",
         [](TFailingRun& t) {
             // The digits are valid, but the value is above 4294967295, the largest that a DWORD
             // can hold.
             t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + ":N=DWORD:99999999999\r\n");
         },
         {"'99999999999' is not a valid integer value"}},
        {"HEX data that is no number",
         [](TFailingRun& t) { t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + ":N=HEX:zz,01\r\n"); },
         {"'zz' is not a valid integer value"}},
        {"HEX data over 2048 bytes",
         [](TFailingRun& t) {
             std::string bytes;
             // The <= makes 2049 rounds, one byte more than the limit.
             for (int i = 0; i <= 2048; ++i)
                 bytes += "7f,";
             t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + ":N=HEX:" + bytes + "\r\n");
         },
         {"holds more than 2048 bytes of binary data"}},
        {"an unclosed <<",
         [](TFailingRun& t) { t.AddSetupInf("[ShellLinks.Desktop]\r\n" + t.tag + "=<WindowsDir>\\notepad.exe <<-x\r\n"); },
         {"=<WindowsDir>\\notepad.exe <<-x\" of [ShellLinks.Desktop] cannot be made"}},
        {"a registry line without its value",
         [](TFailingRun& t) { t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + "\\Drive=C:\\dir\r\n"); },
         {"is not a registry line"}},
        {"a key name of 300 characters",
         [&](TFailingRun& t) {
             t.AddSetupInf("[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + t.tag + "\\" + longName + ":N=x\r\n");
         },
         {"Cannot open or create the key \"HKEY_CURRENT_USER\\Software\\ybtests\\", longName + "\" ("}},
        {"a link that climbs out of its folder",
         [](TFailingRun& t) {
             t.AddSetupInf("[ShellLinks.Desktop]\r\n..\\" + t.tag + "=<WindowsDir>\\notepad.exe\r\n");
         },
         {"leaves its shell folder"}},
        {"a link that cannot be saved",
         [](TFailingRun& t) {
             // A file where the link's subfolder would go.
             PutFileText(AppendPath(ShellFolderPath(CSIDL_DESKTOP), t.tag), "in the way");
             t.AddSetupInf("[ShellLinks.Desktop]\r\n" + t.tag + "\\link=<WindowsDir>\\notepad.exe\r\n");
         },
         {"of [ShellLinks.Desktop] cannot be made"}},
        {"an ActiveX file that does not load",
         [](TFailingRun& t) { t.AddSetupInf("[Register ActiveX]\r\n" + t.temp.File("missing.ocx") + "=1\r\n"); },
         {"missing.ocx\" of [Register ActiveX] does not load or does not register"}},
        {"a failure where the package asks for no closing message",
         [](TFailingRun& t) {
             // The flag must not silence a failure: ExpectFailure still wants the closing entry.
             t.content.header.Flags |= pfNoFinalMessage;
             t.AddSetupInf("[Register ActiveX]\r\n" + t.temp.File("missing.ocx") + "=1\r\n");
         },
         {"missing.ocx\" of [Register ActiveX]"}},
        {"a setup INF index past the file table",
         [](TFailingRun& t) { t.content.header.SetupInfIndex = 5; },
         {"The setup INF file is entry 5 of the package, which has 1 entries"}},
        {"an uninstall folder blocked by a file",
         [](TFailingRun& t) { PutFileText(t.temp.File("uninstall"), "in the way"); },
         {"Cannot create the uninstall folder \"", "uninstall\" (183: "}},
        {"a message table shorter than 22 lines",
         [](TFailingRun& t) { t.content.messages.resize(2); },
         {"Error (Setup Error)", "The package's message table has no line ", "(it has 2 lines)"}},
        {"a target folder that is a file",
         [](TFailingRun& t) { PutFileText(t.Target(), "in the way"); },
         {"Error (Setup Extract Files Code 261)", "Cannot create the folder \"", "target\" (183: "}},
        {"a path whose backslash-n is no line break",
         [](TFailingRun& t) {
             // The folder name starts with n, so the path holds a backslash followed by an n,
             // which in a message text stands for a line break. The expected cause has the path
             // unbroken.
             t.content.header.DefaultFolder = t.temp.File("new");
             PutFileText(t.temp.File("new"), "in the way");
         },
         {"\\new\" (183: "}},
        {"an entry whose folder index is past the list",
         [](TFailingRun& t) {
             t.content.header.TargetFolders.Add(t.temp.File("one"));
             t.content.files.push_back({"far.txt", PatternBytes(10, 3), false, 5});
         },
         {"Error (Setup Error)", "The package's entry 1 (\"far.txt\") names the target folder 5, but the package "
                                 "lists 1 target folders"}},
        {"no uninstall folder",
         [](TFailingRun& t) { t.content.header.UninstallDir.clear(); },
         {"Cannot create the uninstall folder \"\": no folder is named"}},
        {"no target folder",
         [](TFailingRun& t) { t.content.header.Flags &= static_cast<uint16_t>(~pfDefaultFolder); },
         {"The file \"first.txt\" has no target folder: none was chosen or given"}},
        {"a folder name of 256 characters",
         [](TFailingRun& t) { t.content.header.DefaultFolder = t.temp.File(std::string(256, 'n')); },
         {"is 256 characters long; a folder name has at most 255"}},
        {"a device name with a blank before its extension",
         [](TFailingRun& t) { t.content.files.push_back({"CON .txt", PatternBytes(10, 2), false, -1}); },
         {"Error (Setup Extract Files Code 261)", "The file name \"CON .txt\" is refused: \"CON .txt\" is the device CON."}},
    };
    for (const TFailure& failure : failures) {
        SCOPED_TRACE(failure.what);
        // A new object for each row: its destructor removes the log at the end of the round, so
        // the next row cannot find its causes in an old one.
        TFailingRun run;
        failure.arrange(run);
        EXPECT_EQ(run.Run(), 8);
        run.ExpectFailure(failure.causes);
        // System error code 0 means success; in the log it would show that the real code was lost
        // before the entry was written.
        EXPECT_EQ(run.Log().find("(0: "), std::string::npos) << "a cause that is none:\n" << run.Log();
    }
}

// A self-copy that cannot be made or registered leaves the installation as it is and the
// reason in the log.
TEST(SetupFailureRun, ASelfCopyThatFailsIsLoggedWithItsCause)
{
    const struct {
        const char* what;
        std::function<void(TFailingRun&)> arrange;
        const char* cause;
    } cases[] = {
        {"a file where its folder would go",
         [](TFailingRun& t) {
             PutFileText(t.temp.File("blocked"), "in the way");
             t.content.header.SelfCopyPath = t.temp.File("blocked\\copy.exe");
         },
         "blocked\" (183: "},
        {"a relative path", [](TFailingRun& t) { t.content.header.SelfCopyPath = "copy.exe"; }, "not a full path"},
        {"a device", [](TFailingRun& t) { t.content.header.SelfCopyPath = t.temp.File("CON.exe"); },
         "\"CON.exe\" is the device CON"},
        {"no key name", [](TFailingRun& t) { t.content.header.SelfCopyRegKey.clear(); },
         "the package names no registry key for it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFailingRun run;
        run.content.header.SelfCopy = true;
        run.content.header.SelfCopyPath = run.temp.File("copies\\setup-copy.exe");
        run.content.header.SelfCopyRegKey = "Software\\ybtests\\" + run.tag;
        c.arrange(run);
        EXPECT_EQ(run.Run(), 0) << run.Log();
        EXPECT_TRUE(FileExists(run.Target() + "\\first.txt"));
        const std::string log = run.Log();
        const size_t entry = log.find("Hidden Message (Self Copy): \r\n\r\n");
        ASSERT_NE(entry, std::string::npos) << log;
        // The search starts at the heading of the self-copy entry, so a matching text earlier in
        // the log does not count.
        EXPECT_NE(log.find(c.cause, entry), std::string::npos) << log;
        DWORD size = 0;
        // Without a key name a write could land on HKEY_CURRENT_USER itself. The query has to
        // fail, which also takes for granted that this value was not set on the machine
        // beforehand.
        EXPECT_NE(RegQueryValueExA(HKEY_CURRENT_USER, "", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS)
            << "the default value of HKEY_CURRENT_USER itself was written";
    }
}

TEST(SetupFailureRun, ADamagedFileTableIsLoggedNeverShown)
{
    TFailingRun run;
    run.content.files.push_back({"second.txt", PatternBytes(10, 2), false, -1});
    const std::vector<uint8_t> package = BuildPackage(run.content);
    // Flags, check length 0, file count, then the first entry: its name, compression flag and
    // the four sizes.
    const size_t count = 4, entry = 6, sizes = entry + 2 + run.content.files[0].name.size() + 1;
    // For first.txt, nine characters, sizes is 6 + 2 + 9 + 1 = 18. The cipher size is then at 22
    // and the stored size at 26, and the cut to 18 + 6 = 24 bytes ends in the middle of the cipher
    // size.
    const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> damages = {
        {"stored size -1", [&](std::vector<uint8_t>& bytes) { PutI32(bytes, sizes + 8, -1); }},
        {"cipher size -1", [&](std::vector<uint8_t>& bytes) { PutI32(bytes, sizes + 4, -1); }},
        {"a file count past the entries", [&](std::vector<uint8_t>& bytes) { PutI16(bytes, count, 3000); }},
        {"a check length of 200", [&](std::vector<uint8_t>& bytes) { PutI16(bytes, 2, 200); }},
        {"a check length of -1", [&](std::vector<uint8_t>& bytes) { PutI16(bytes, 2, -1); }},
        {"cut inside the file table", [&](std::vector<uint8_t>& bytes) { bytes.resize(sizes + 6); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        std::vector<uint8_t> bytes = package;
        damage(bytes);
        // A box would wait for a person: the time-out of the run catches it.
        EXPECT_EQ(run.Run(bytes), 8);
        run.ExpectFailure({"Error (Initialization Code 258): \r\n\r\nError"});
        EXPECT_FALSE(FolderExistsOnDisk(run.Target()));
    }
}

TEST(SetupFailureRun, AFileThatFailsToDecodeLeavesTheInstalledOneAsItWas)
{
    TFailingRun run;
    // The earlier version, and an entry whose compressed data is cut after its first bytes.
    ASSERT_TRUE(CreateFolder(run.Target()));
    PutFileText(run.Target() + "\\first.txt", "the earlier version");
    run.content.files[0].data = CompressibleBytes(200000, 7);
    const std::vector<uint8_t> package = run.PackageWithDamagedFile(0, 100);
    ASSERT_FALSE(package.empty());

    EXPECT_EQ(run.Run(package), 8);
    run.ExpectFailure({"Error (Setup Extract Files Code 261)", "first.txt", "error (zlib: "});
    EXPECT_EQ(ReadFileText(run.Target() + "\\first.txt"), "the earlier version");
    WIN32_FIND_DATAA found;
    // No match is the wanted outcome. The pattern fits the names of temporary files that an
    // extraction could leave in the target folder. found is filled only when something matches,
    // and the message below reads it only then.
    const HANDLE search = FindFirstFileA((run.Target() + "\\qx~*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST(SetupFailureRun, FoldersMadeForAFailedEntryGoAgain)
{
    TFailingRun run;
    run.content.files.push_back({"deep\\er\\broken.bin", CompressibleBytes(50000, 3), true, -1});
    const std::vector<uint8_t> package = run.PackageWithDamagedFile(1, 10);
    ASSERT_FALSE(package.empty());

    EXPECT_EQ(run.Run(package), 8);
    run.ExpectFailure({"broken.bin"});
    // What was finished before the fault stays; only the folders made for the broken entry go, er
    // as well as deep.
    EXPECT_TRUE(FileExists(run.Target() + "\\first.txt"));
    EXPECT_FALSE(FolderExistsOnDisk(run.Target() + "\\deep"));
}

TEST(SetupFailureRun, AFullVolumeCutsNoFileShort)
{
    TFailingRun run;
    if (GetDriveTypeA(kSmallVolume) == DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "no small volume at " << kSmallVolume
                     << ": the test scripts mount one as root where the system lets them";
    const std::string target = std::string(kSmallVolume) + run.tag;
    run.content.header.DefaultFolder = target;
    // Stored without compression, so the volume would have to take a million bytes; the test needs
    // it to have less than that free. The 112 expected in the log is the system's code for a full
    // disk.
    run.content.files = {{"big.bin", PatternBytes(1000000, 4), false, -1}};
    EXPECT_EQ(run.Run(), 8);
    run.ExpectFailure({"Error (Setup Extract Files Code 261)", "big.bin", "(112: "});
    EXPECT_FALSE(FileExists(target + "\\big.bin"));
    // This target is not below the run's temporary folder, so neither that folder nor the
    // destructor would remove it.
    RemoveFolder(target);
}

TEST(SetupFailureRun, ALogThatCannotGoToTheDriveRootGoesToTheTemporaryFolder)
{
    TFailingRun run;
    // A folder where the log file would be written.
    ASSERT_TRUE(CreateFolder(run.LogPath()));
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string fallback = AppendPath(temp, "ybfail-setup.log");
    RemoveFile(fallback);
    run.AddSetupInf("[Register ActiveX]\r\n" + run.temp.File("missing.ocx") + "=1\r\n");
    EXPECT_EQ(run.Run(), 8);
    // Done before the ASSERT below, which could leave the test early: a folder still at this path
    // would keep later runs from writing their log there.
    RemoveFolder(run.LogPath());
    ASSERT_TRUE(FileExists(fallback));
    // ExpectFailure cannot serve here, because it reads LogPath, so the cause and the closing
    // entry are looked for in the fallback directly.
    const std::string log = ReadFileText(fallback);
    EXPECT_NE(log.find("missing.ocx"), std::string::npos) << log;
    EXPECT_NE(log.find("Error (Setup Message Code 261): \r\n\r\nSetup aborted."), std::string::npos) << log;
    RemoveFile(fallback);
}

TEST(SetupFailureRun, AMissingUninstallFolderIsCreated)
{
    TFailingRun run;
    // The counterpart to the failures: an undamaged package ends with 0 and leaves the .del file,
    // one of the two marks that Registered looks for.
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(FileExists(run.temp.File("uninstall\\" + run.tag + ".del")));
    EXPECT_NE(run.Log().find("Setup completed."), std::string::npos);
}

}  // namespace
