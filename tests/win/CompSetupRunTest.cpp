// Silent runs of packages that name shared components, installed from storage files made by
// the storage writer: what the user finds afterwards (files, registry, log, exit code).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "PackageWriter.h"
#include "crypto/Sha256.h"
#include "install/qxUtils.h"
#include "pure/StorageTestSupport.h"
#include "pure/CompTestSupport.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"
#include "setup/ybStrings.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The path is fixed and lies outside the temporary folder, so TearDown has to remove the log
// separately, and two of these tests running at the same time would share it.
const char* const kLogPath = "C:\\ybcomp-setup.log";

// Each test edits content, mostly through AddComponent, then calls Run and checks the exit code,
// the log and the files on disk. Run builds the package from content as it stands at that moment,
// so a test may change content and run again.
class CompSetupRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart, and the tick count
        // separates runs that get the same id later. The tag serves both as the product name and
        // as the name of the registry key, so TearDown deletes only what this test made.
        tag = "ybcomp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = tag;
        // In a silent run nobody answers a prompt, so a component that cannot be installed has to
        // show up as an exit code and a log entry. The default folder keeps the package's own file
        // inside the temporary folder.
        content.header.Flags = pfSilent | pfDefaultFolder;
        content.header.DefaultFolder = temp.File("app");
        // One ordinary file of the package itself, which lets a test see whether the package was
        // extracted although its component step failed.
        content.files = {{"app.txt", PatternBytes(700, 1), true, -1}};
    }
    void TearDown() override
    {
        // Only the test with an INF file creates this key. For the others there is nothing to
        // delete, and the outcome is not checked.
        TRegistry user;
        user.DeleteKey("\\Software\\ybtests\\" + tag);
        RemoveFile(kLogPath);
    }

    // A section of the description, named in the package's list of components.
    void AddComponent(const std::string& name, const std::vector<std::string>& lines)
    {
        // The name goes into two lists: Components names the section, ComponentInfLines holds its
        // text. The second is one flat list for all components, so the bracketed header marks
        // where each starts. The header of the first component has index 0 and its lines follow
        // from index 1.
        content.header.Components.Add(name);
        content.header.ComponentInfLines.Add("[" + name + "]");
        for (const std::string& line : lines)
            content.header.ComponentInfLines.Add(line);
    }
    // The command that proves it ran: touch_file writes text into the file.
    std::vector<std::string> Command(const std::string& file, const std::string& text) const
    {
        // The path is quoted because the tests use file names with a space, such as "grid
        // ran.txt". The text after it is not quoted, so it should stay a single word.
        return {"OnDone.Command=" + TestProgramFolder() + "\\touch_file.exe",
                "OnDone.Param=\"" + temp.File(file) + "\" " + text};
    }
    // Returns the exit code of the installer: the tests expect 0 for success and 8 when the
    // component step fails.
    int Run()
    {
        const std::string program = temp.File("ybcomp-setup.exe");
        // FALSE lets the copy overwrite an existing file, so a second Run in the same test starts
        // from the plain setup program again instead of one that already carries a package.
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, BuildPackage(content));
        return RunAndWait(program, "");
    }
    static std::string Log() { return ReadFileText(kLogPath); }
    // Builds the entry as the log shows it, for example "Error (Component Setup Code 257): ", then
    // an empty line and the message. Tests search for the whole entry, so a change of title, code
    // or wording fails them.
    static std::string Entry(const std::string& kind, const std::string& title, const std::string& text)
    {
        return kind + " (" + title + "): \r\n\r\n" + text;
    }
    std::string Prompt() const
    {
        return "Zembrin Internet Setup detected that in order to use " + tag +
               " on your computer, you need to install additional system components.\r\n\r\n"
               "How do you want to proceed?";
    }

    TTempFolder temp;
    TPackageContent content;
    std::string tag;
    const std::vector<uint8_t> gridBytes = PatternBytes(5000, 7);
};

TEST_F(CompSetupRunTest, PresentComponentsNeedNoPromptAndTheirCommandsStillRun)
{
    const std::string shared = temp.File("shared.dll");
    CopyFileA((TestProgramFolder() + "\\version_2_0_0_0.dll").c_str(), shared.c_str(), FALSE);
    std::vector<std::string> grid = {"FileCount=1", "File1=" + shared + ",1.5.0.0"};
    for (const std::string& line : Command("grid ran.txt", "grid"))
        grid.push_back(line);
    AddComponent("Grid", grid);
    AddComponent("Tools", Command("tools ran.txt", "tools"));  // no files: never needs setup

    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_EQ(ReadFileText(temp.File("grid ran.txt")), "grid");
    EXPECT_EQ(ReadFileText(temp.File("tools ran.txt")), "tools");
    EXPECT_EQ(Log().find("Component Setup"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Setup completed."), std::string::npos) << Log();
}

TEST_F(CompSetupRunTest, AMissingComponentIsInstalledFromItsLocalAddress)
{
    const std::string storage = temp.File("downloads\\grid.stg");
    // The line reads as key, colon, value name, equals sign, data: it sets the value "Grid" to
    // "installed" under the key named by the tag, which the test reads back below.
    const std::string inf = "[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + tag + ":Grid=installed\r\n";
    ASSERT_TRUE(ForceFolders(temp.File("downloads")));
    // The member is "Grid.dll" while the component asks for "shared\sub\grid.dll": the lookup goes
    // by the last part of the path and ignores case. The third member is named by no File entry
    // and must stay in the storage file.
    MakeStorageFile(storage, Options(sfZip | sfXORScrambler),
                     {Member("Grid.dll", 1, gridBytes), Member("grid.inf", 2, Bytes(inf)),
                      Member("unrelated.txt", 3, PatternBytes(10, 3))});
    // The INF file is itself one of the component's files. It does not exist before the
    // extraction, so OnDone.InfFile can be handled only after the files are in place.
    std::vector<std::string> grid = {"LocalAddress=" + storage, "FileCount=2",
                                     "File1=" + temp.File("shared\\sub\\grid.dll") + ",1.5.0.0",
                                     "File2=" + temp.File("shared\\grid.inf"),
                                     "OnDone.InfFile=" + temp.File("shared\\grid.inf")};
    for (const std::string& line : Command("grid ran.txt", "grid"))
        grid.push_back(line);
    AddComponent("Grid", grid);

    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_EQ(ReadFileText(temp.File("shared\\sub\\grid.dll")), Text(gridBytes));
    EXPECT_EQ(ReadFileText(temp.File("shared\\grid.inf")), inf);
    EXPECT_FALSE(FileExists(temp.File("shared\\unrelated.txt")));
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\ybtests\\" + tag, false));
    std::string value;
    EXPECT_TRUE(user.ReadString("Grid", value)) << LastError().Message;
    EXPECT_EQ(value, "installed");
    EXPECT_EQ(ReadFileText(temp.File("grid ran.txt")), "grid");
    EXPECT_NE(Log().find("Setup completed."), std::string::npos) << Log();
}

TEST_F(CompSetupRunTest, NothingLocalEndsTheSilentRunWithThePrompt)
{
    // Neither the folder nor the file exists, so there is nothing to install from and the run ends
    // at the question it would put to a user, logged with code 255.
    AddComponent("Grid", {"LocalAddress=" + temp.File("nowhere\\grid.stg"), "FileCount=1",
                          "File1=" + temp.File("shared\\grid.dll")});
    std::vector<std::string> commandOnly = Command("tools ran.txt", "tools");
    // This component has no files and would need no setup by itself. It shows that a failure in
    // one component also keeps the commands of the others from running.
    AddComponent("Tools", commandOnly);

    EXPECT_EQ(Run(), 8);
    EXPECT_NE(Log().find(Entry("Error", "Component Setup Code 255", Prompt())), std::string::npos) << Log();
    EXPECT_EQ(ReadFileText(temp.File("app\\app.txt")), Text(content.files[0].data)) << "extracted before the step";
    EXPECT_FALSE(FileExists(temp.File("shared\\grid.dll")));
    EXPECT_FALSE(FileExists(temp.File("tools ran.txt")));
}

TEST_F(CompSetupRunTest, ACorruptLocalStorageFileEndsTheSilentRunWithoutWaiting)
{
    const std::string storage = temp.File("grid.stg");
    // The address leads to an existing file, so the run gets past the missing-file case (code 255)
    // and fails on the content with code 257.
    PutFileText(storage, "this is no storage file");
    AddComponent("Grid", {"LocalAddress=" + storage, "FileCount=1", "File1=" + temp.File("shared\\grid.dll")});

    EXPECT_EQ(Run(), 8);  // RunAndWait gives -1 when the program waits for a person
    EXPECT_NE(Log().find(Entry("Error", "Component Setup Code 257",
                               "The component \"Grid\" in \r\n\"" + storage +
                                   "\" is corrupted. Please try to download it again.\r\n\r\nIf problem persists, "
                                   "please contact Zembrin support service.")),
              std::string::npos)
        << Log();
}

TEST_F(CompSetupRunTest, ALocalStorageFileIsInstalledOnlyWhenItsHashMatches)
{
    const std::string storage = temp.File("grid.stg");
    MakeStorageFile(storage, Options(sfZip), {Member("grid.dll", 1, gridBytes)});
    const std::string bytes = ReadFileText(storage);
    TSha256 hash;
    // The hash covers the whole storage file as it lies on disk, not the member packed in it.
    hash.Update(bytes.data(), bytes.size());
    const std::string right = DigestHex(hash.Finish());
    std::string wrong = right;
    // Changing one digit keeps the length and the hex form, so only the comparison can fail:
    // "3f..." becomes "af...", and "a0..." becomes "b0...".
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    AddComponent("Grid", {"LocalAddress=" + storage, "WebSHA256=" + wrong, "FileCount=1",
                          "File1=" + temp.File("shared\\grid.dll")});

    EXPECT_EQ(Run(), 8);
    EXPECT_NE(Log().find("Component Setup Code 257"), std::string::npos) << Log();
    EXPECT_FALSE(FileExists(temp.File("shared\\grid.dll")));

    // Index 0 is "[Grid]", 1 is LocalAddress and 2 is WebSHA256, so this depends on the order of
    // the lines given to AddComponent above. The storage file is unchanged; only the expected hash
    // differs from the first run.
    content.header.ComponentInfLines[2] = "WebSHA256=" + right;
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_EQ(ReadFileText(temp.File("shared\\grid.dll")), Text(gridBytes));
}

TEST_F(CompSetupRunTest, AMemberMissingFromTheStorageEndsTheSilentRun)
{
    const std::string storage = temp.File("grid.stg");
    // The storage file is sound but holds a different name, so the failure comes from the
    // extraction, with its own title and code 256, and the message names the full target path.
    MakeStorageFile(storage, Options(sfZip), {Member("other.dll", 1, gridBytes)});
    const std::string target = temp.File("shared\\grid.dll");
    AddComponent("Grid", {"LocalAddress=" + storage, "FileCount=1", "File1=" + target});

    EXPECT_EQ(Run(), 8);
    EXPECT_NE(Log().find(Entry("Error", "Component Setup Extract Files Code 256", ExtractionErrorText(target))),
              std::string::npos)
        << Log();
}

TEST_F(CompSetupRunTest, ALockedComponentFileIsReplacedAtTheNextStart)
{
    const std::string storage = temp.File("grid.stg");
    MakeStorageFile(storage, Options(sfZip), {Member("grid.dll", 1, gridBytes)});
    const std::string locked = temp.File("shared\\grid.dll");
    ASSERT_TRUE(ForceFolders(temp.File("shared")));
    PutFileText(locked, "the version in use");
    AddComponent("Grid", {"LocalAddress=" + storage, "FileCount=1", "File1=" + locked + ",0.0.0.0"});
    {
        // Share mode 0 keeps others from opening or replacing the file while the handle lives. The
        // enclosing block closes it before the checks, which have to read the same file.
        TFileHandle inUse(CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(inUse.Valid());
        ASSERT_EQ(Run(), 0) << Log();
    }
    // The new content waits beside the locked file under a temporary name, and the run still
    // returns 0. The pending rename checked last goes from this name to the locked one.
    const std::string fresh = temp.File("shared\\qx~00000.tmp");
    EXPECT_EQ(ReadFileText(fresh), Text(gridBytes));
    EXPECT_EQ(ReadFileText(locked), "the version in use");
    EXPECT_NE(Log().find("Locked Files Code 260"), std::string::npos) << Log();

    EXPECT_NE(TakePendingRenames().find(PendingRename(fresh, locked)), std::string::npos);
}

// Each failure ends the silent run with the reason in the log, and leaves the file that was
// there, no file cut short and no temporary file; nothing lands outside the component's folder.
TEST_F(CompSetupRunTest, AFailedComponentFileLeavesTheEarlierOneAndNamesTheCause)
{
    const std::string shared = temp.File("shared");
    const std::string target = shared + "\\grid.dll";
    const std::string storage = temp.File("grid.stg");
    const std::vector<uint8_t> bytes = CompressibleBytes(400000, 9);
    const auto makeStorage = [&](const char* member) {
        MakeStorageFile(storage, Options(sfZip), {Member(member, 1, bytes)});
    };
    // The overwritten range is 4096 bytes from the middle, so the storage file must be at least
    // 8192 bytes long or the fill would run past its end. Keep this in mind before making the test
    // data smaller or more compressible.
    const auto damage = [&] {
        std::string stored = ReadFileText(storage);
        // Bytes of all ones in the middle of the zlib stream: a block type that does not exist.
        std::fill(stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2),
                  stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2 + 4096), '\xFF');
        PutFileText(storage, stored);
    };
    const auto cut = [&] {
        const std::string stored = ReadFileText(storage);
        PutFileText(storage, stored.substr(0, stored.size() / 2));
    };
    // In each case spoil changes the storage file after it was written, lines follow the
    // LocalAddress line in the section, and says is a piece of the expected log text. Cases with
    // an empty spoil fail through their description alone; "unset key", for instance, announces
    // two files but names one.
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::vector<std::string> lines;
        std::string says;
    } cases[] = {
        {"damaged member", damage, {"FileCount=1", "File1=" + target + ",0.0.0.0"},
         "Cannot decode the member \"grid.dll\" of the storage file ("},
        // The directory lies at the end: a file cut short lists no member.
        {"cut short", cut, {"FileCount=1", "File1=" + target + ",0.0.0.0"},
         "The storage file holds no member named \"grid.dll\""},
        {"missing member", [] {}, {"FileCount=1", "File1=" + shared + "\\other.dll"},
         "The storage file holds no member named \"other.dll\""},
        {"unset key", [] {}, {"FileCount=2", "File1=" + target + ",0.0.0.0"}, "gives no file in \"File2\""},
        {"device", [] {}, {"FileCount=1", "File1=" + shared + "\\CON"}, "\"CON\" is the device CON"},
        {"leaves its folder", [] {}, {"FileCount=1", "File1=" + shared + "\\..\\..\\escape\\grid.dll"},
         "steps out of its folder"},
        {"missing INF file", [] {}, {"FileCount=1", "File1=" + target + ",0.0.0.0",
                                     "OnDone.InfFile=" + shared + "\\grid.inf"},
         "\"" + shared + "\\grid.inf\" of the component \"Grid\" (OnDone.InfFile) does not exist"},
    };
    // Every round restores the earlier target file and a sound storage file before spoil runs,
    // since damage and cut work on the file already on disk and must not build on the round
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ForceFolders(shared));
        PutFileText(target, "the earlier version");
        makeStorage("grid.dll");
        c.spoil();
        // AddComponent only appends, so without clearing both lists the sections of earlier cases
        // would be processed too.
        content.header.Components.Clear();
        content.header.ComponentInfLines.Clear();
        std::vector<std::string> lines = {"LocalAddress=" + storage};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        AddComponent("Grid", lines);

        EXPECT_EQ(Run(), 8);
        const std::string log = Log();
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        // An error number of 0 in the message would mean that the real cause was lost on the way
        // to the log.
        EXPECT_EQ(log.find("(0: "), std::string::npos) << log;
        // The INF file is looked for after the component's files are installed, so in that case
        // the target has already been replaced.
        if (std::string(c.what) != "missing INF file")
            EXPECT_TRUE(ReadFileText(target) == "the earlier version");
        EXPECT_FALSE(FileExists(shared + "\\qx~00000.tmp"));
        EXPECT_FALSE(FileExists(temp.File("escape\\grid.dll")));
        EXPECT_TRUE(TakePendingRenames().empty());
    }
    // With a sound storage file the same component installs over the earlier file.
    makeStorage("grid.dll");
    content.header.Components.Clear();
    content.header.ComponentInfLines.Clear();
    AddComponent("Grid", {"LocalAddress=" + storage, "FileCount=1", "File1=" + target + ",0.0.0.0"});
    ASSERT_EQ(Run(), 0) << Log();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of 400000 bytes.
    EXPECT_TRUE(ReadFileText(target) == Text(bytes));
}

TEST_F(CompSetupRunTest, AVersionThatIsNoNumberFailsTheStepNamingIt)
{
    const std::string shared = temp.File("shared.dll");
    CopyFileA((TestProgramFolder() + "\\version_1_5_0_0.dll").c_str(), shared.c_str(), FALSE);
    // The file exists and has a version of its own, so the run gets as far as comparing it with
    // the required one, where "x" is not a number.
    AddComponent("Grid", {"FileCount=1", "File1=" + shared + ",1.x.0.0"});

    EXPECT_EQ(Run(), 8);
    const std::string log = Log();
    EXPECT_NE(log.find("Error (Component Setup Code 254)"), std::string::npos) << log;
    // The component, the file and the faulty version are searched for separately, so the test does
    // not depend on the wording between them.
    for (const std::string& part : {std::string("\"Grid\""), shared, std::string("\"1.x.0.0\"")})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

}  // namespace
