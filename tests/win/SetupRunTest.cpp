// The setup program run for real under Windows on packages built by the package writer.
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

// Runs real copies of setup.exe on silent packages and checks the exit code, the installed files
// and the exact log entries, for sound packages as well as for blocked, refused and damaged ones.
// A test fills a TPackageContent, embeds it in a TSetupCopy, runs that and splits its log with
// LogEntries. Exit code 0 means installed, 8 means that the run failed or found no package. The
// separator here must match the one setup writes between log entries, or LogEntries finds nothing.
const std::string kSeparator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";

// A copy of setup.exe with its own name (so that its log is its own), holding a package.
class TSetupCopy {
public:
    // The name serves twice, for the program in the temporary folder and for the log that setup
    // derives from it in the root of C:. An old log is removed first, so LogExists and Log tell
    // about this object's runs alone. CopyFileA may overwrite, so a loop can reuse a name and
    // start again from a setup.exe without a package.
    TSetupCopy(const TTempFolder& folder, const std::string& name) : path_(folder.File(name + ".exe"))
    {
        logPath_ = "C:\\" + name + ".log";
        RemoveFile(logPath_);
        CopyFileA(SetupProgramPath().c_str(), path_.c_str(), FALSE);
    }
    // The log lies outside the temporary folder, so it is removed here.
    ~TSetupCopy() { RemoveFile(logPath_); }

    // Builds a well-formed package. A test that needs damaged bytes, or another module as carrier,
    // calls EmbedPackage itself.
    void Embed(TPackageContent& content) { EmbedPackage(path_, BuildPackage(content)); }
    int Run(const std::string& arguments = "") const { return RunAndWait(path_, arguments); }
    bool LogExists() const { return FileExists(logPath_); }
    std::string Log() const { return ReadFileText(logPath_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string logPath_;
};

// The entries of a log after its "Created on" line, each without its separator.
std::vector<std::string> LogEntries(const std::string& log)
{
    // Text before the first separator is dropped, and a log without separators gives an empty
    // list. The separator is 88 characters long (6 + 80 + 2): with separators at 30 and 200, the
    // first entry starts at 118 and has 200 - 30 - 88 = 82 characters. The last entry runs to the
    // end of the log.
    std::vector<std::string> entries;
    size_t at = log.find(kSeparator);
    while (at != std::string::npos) {
        const size_t next = log.find(kSeparator, at + kSeparator.size());
        entries.push_back(log.substr(at + kSeparator.size(),
                                     next == std::string::npos ? std::string::npos : next - at - kSeparator.size()));
        at = next;
    }
    return entries;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A silent package that installs below target.
void MakeSilentPackage(TPackageContent& content, const std::string& target)
{
    // Replaces all messages and flags, so a test makes its own changes after this call. The
    // placeholder in the welcome text lets the log show that setup fills in the product name.
    content.messages = DefaultMessages();
    content.messages[msgProductName] = "Demo";
    content.messages[msgWelcomeText] = "Install <ProductName>?";
    content.header.Flags = pfSilent | pfDefaultFolder;
    content.header.DefaultFolder = target;
}

// Target() only names the folder and does not create it, so a test can check that a failed run
// left none behind.
class SetupRunTest : public ::testing::Test {
protected:
    TTempFolder temp;
    std::string Target() const { return temp.File("target"); }
};

TEST_F(SetupRunTest, ASilentRunInstallsEveryFileAndLogsIt)
{
    TPackageContent content;
    MakeSilentPackage(content, Target());
    content.password = "";
    // Becomes target folder 0, which the entry more.bin names in its last field; -1 there means
    // the default folder.
    content.header.TargetFolders.Add(temp.File("extra"));
    content.files.push_back({"readme.txt", PatternBytes(5000, 1), true, -1});
    content.files.push_back({"bin\\tool.dll", PatternBytes(70000, 2), true, -1});
    content.files.push_back({"empty.txt", {}, false, -1});
    content.files.push_back({"data\\more.bin", PatternBytes(300, 3), false, 0});
    TSetupCopy setup(temp, "ybrun-clean");
    setup.Embed(content);

    EXPECT_EQ(setup.Run(), 0);
    EXPECT_EQ(ReadFileText(Target() + "\\readme.txt"), Text(content.files[0].data));
    EXPECT_EQ(ReadFileText(Target() + "\\bin\\tool.dll"), Text(content.files[1].data));
    EXPECT_EQ(ReadFileText(Target() + "\\empty.txt"), "");
    EXPECT_EQ(ReadFileText(temp.File("extra\\data\\more.bin")), Text(content.files[3].data));

    ASSERT_TRUE(setup.LogExists());
    const std::string log = setup.Log();
    // With start position 0, rfind can match at the beginning only, so this is a test for a
    // prefix.
    EXPECT_EQ(log.rfind("Created on ", 0), 0u);
    // The whole list is compared, so an additional or reordered entry fails the test as well.
    EXPECT_EQ(LogEntries(log), (std::vector<std::string>{
                                   "Hidden Message (Welcome Message Code 262): \r\n\r\nInstall Demo?",
                                   "Hidden Message (Setup Message Code 261): \r\n\r\nSetup completed.",
                               }));
}

TEST_F(SetupRunTest, AnUnwritableFileEndsTheRunWithExitCodeEight)
{
    TPackageContent content;
    MakeSilentPackage(content, Target());
    // An empty welcome text leaves no entry in the log, so the error comes first in the list
    // below.
    content.messages[msgWelcomeText] = "";
    content.files.push_back({"first.txt", PatternBytes(10, 1), false, -1});
    content.files.push_back({"blocked\\second.txt", PatternBytes(10, 2), false, -1});
    content.files.push_back({"third.txt", PatternBytes(10, 3), false, -1});
    ASSERT_TRUE(CreateFolder(Target()));
    // A file takes the name that the second entry needs for its folder, so creating that folder
    // fails with Windows error 183, already exists. The target folder has to exist before this
    // file can be put there.
    PutFileText(Target() + "\\blocked", "a file where a folder should be");
    TSetupCopy setup(temp, "ybrun-blocked");
    setup.Embed(content);

    // The run stops at the first file it cannot write: what was installed before stays, and what
    // follows is not tried.
    EXPECT_EQ(setup.Run(), 8);
    EXPECT_TRUE(FileExists(Target() + "\\first.txt"));
    EXPECT_FALSE(FileExists(Target() + "\\third.txt"));
    const std::vector<std::string> entries = LogEntries(setup.Log());
    // Must stop the test on a wrong count, because both entries are indexed below.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind("Error (Setup Extract Files Code 261): \r\n\r\nCannot write to file:\r\n\"" +
                                   Target() + "\\blocked\\second.txt\"\r\n",
                               0),
              0u)
        << entries[0];
    // The cause follows the prompt's text: the folder that could not be made, and why.
    EXPECT_NE(entries[0].find("the product vendor.\r\n\r\nCannot create the folder \"" + Target() + "\\blocked\" (183: "),
              std::string::npos)
        << entries[0];
    EXPECT_EQ(entries[1], "Error (Setup Message Code 261): \r\n\r\nSetup aborted.");
}

TEST_F(SetupRunTest, EntryNamesThatLeaveTheTargetFolderAreRefused)
{
    // The names cover climbing out, a drive root, a network path, a device name, and a colon that
    // could mean a drive or a file stream. In the third, sub goes down one level and the two
    // double dots climb two, so it would land in up.txt beside the target folder.
    for (const char* name : {"..\\escaped.txt", "C:\\rooted.txt", "sub\\..\\..\\up.txt", "\\\\server\\x.txt",
                             "nul.txt", "a:stream.txt"}) {
        SCOPED_TRACE(name);
        // A new content for each name keeps the package at a single entry, so the failure belongs
        // to the name under test.
        TPackageContent content;
    MakeSilentPackage(content, Target());
        content.messages[msgWelcomeText] = "";
        content.files.push_back({name, PatternBytes(10, 1), false, -1});
        TSetupCopy setup(temp, "ybrun-escape");
        setup.Embed(content);
        EXPECT_EQ(setup.Run(), 8);
        EXPECT_FALSE(FileExists(temp.File("escaped.txt")));
        EXPECT_FALSE(FileExists(temp.File("up.txt")));
        EXPECT_NE(setup.Log().find("Setup Extract Files Code 261"), std::string::npos);
    }
}

TEST_F(SetupRunTest, InvalidPackagesAreReportedAndInstallNothing)
{
    TPackageContent content;
    MakeSilentPackage(content, Target());
    content.files.push_back({"file.txt", PatternBytes(1000, 1), false, -1});
    std::vector<uint8_t> package = BuildPackage(content);
    // Cuts after the file table; the damaged tables are in the table of failing runs.
    size_t table = 2;
    // Adds up the size of the message table: a message takes its length plus two bytes, so "Demo"
    // counts 6.
    for (const std::string& line : content.messages)
        table += line.size() + 2;
    // The cuts are measured from the end, where the file's 1000 bytes follow the message table.
    // Taking off 1000 bytes leaves no data; taking off the table and 3 more bytes as well ends the
    // package inside the extension.
    const std::vector<std::vector<uint8_t>> broken = {
        std::vector<uint8_t>(package.begin(), package.end() - 1),                 // data cut short
        std::vector<uint8_t>(package.begin(), package.end() - 1000 - table - 3),  // extension cut short
        std::vector<uint8_t>(package.begin(), package.end() - 1000),              // no data at all
    };
    for (const std::vector<uint8_t>& bytes : broken) {
        TSetupCopy setup(temp, "ybrun-invalid");
        EmbedPackage(setup.Path(), bytes);
        EXPECT_EQ(setup.Run(), 8);
        // The welcome text is set in this package, yet no welcome entry is expected: the damage is
        // found before that message is due.
        EXPECT_EQ(LogEntries(setup.Log()), (std::vector<std::string>{"Error (Initialization Code 258): \r\n\r\nError",
                                                                     "Error (Setup Message Code 261): \r\n\r\nSetup aborted."}));
        // Damage in the data must be noticed before the target folder is made, not while files are
        // being written.
        EXPECT_FALSE(FolderExistsOnDisk(Target()));
    }
}

TEST_F(SetupRunTest, AModuleOnTheCommandLineInstallsItsPackage)
{
    TPackageContent content;
    MakeSilentPackage(content, Target());
    content.messages[msgWelcomeText] = "";
    content.files.push_back({"from-module.txt", PatternBytes(100, 4), true, -1});
    // Any module can carry the package; a copy of the test helper serves.
    const std::string module = temp.File("package.dll");
    CopyFileA((TestProgramFolder() + "\\exit_with.exe").c_str(), module.c_str(), FALSE);
    EmbedPackage(module, BuildPackage(content));
    // Nothing is embedded in this copy, so the files installed below can have come from the module
    // alone.
    TSetupCopy setup(temp, "ybrun-module");

    EXPECT_EQ(setup.Run("\"" + module + "\""), 0);
    EXPECT_EQ(ReadFileText(Target() + "\\from-module.txt"), Text(content.files[0].data));
    // The setup copy has no package of its own: run alone it installs nothing and says so
    // by its exit code only. A module that cannot be loaded is named in the log.
    RemoveFile("C:\\ybrun-module.log");
    EXPECT_EQ(setup.Run(), 8);
    // Shows that the run without any package writes no log, which is why the first run's log had
    // to be removed before it.
    EXPECT_FALSE(setup.LogExists());
    // A module that cannot be loaded has no package flags to ask for silence, so the command line
    // does it with /S.
    EXPECT_EQ(setup.Run("\"" + temp.File("missing.dll") + "\" /S"), 8);
    EXPECT_NE(setup.Log().find("Cannot load the package module \"" + temp.File("missing.dll") +
                               "\" named on the command line ("),
              std::string::npos)
        << setup.Log();
}

}  // namespace
