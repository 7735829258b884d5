// Silent runs that register the product for the uninstaller, and one that finds an earlier
// version installed.
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageWriter.h"
#include "Robot.h"
#include "crypto/Sha256.h"
#include "install/qxUninstInt.h"
#include "install/qxUtils.h"
#include "rtl/Paths.h"
#include "win/InfTestSupport.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

// Ends in a backslash so that a product name can be appended as it is; the tests use the result
// below HKEY_LOCAL_MACHINE.
const char* const kUninstallKeys = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    // A folder that is missing gives the same empty list as a folder with nothing in it, so
    // callers cannot tell the two apart.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled data with the first entry, so the body must run before
    // FindNextFileA overwrites it.
    do
        if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..")
            names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// SetUp describes a small silent package, a test changes content to suit its case, and Run builds
// the package from content as it stands at that moment. Changes made after Run have no effect
// until the next Run.
class SetupUninstallRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps the registry key and the information file apart from those of
        // another test process running at the same time.
        product = "ybtests product " + std::to_string(GetCurrentProcessId());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = product;
        content.header.Flags = pfSilent | pfUninstall;
        content.header.TargetFolders.Add(temp.File("app"));
        content.header.FolderMask = 1;  // files of target folder 0 are recorded
        // The information file is written here as the product name with ".del", directly beside
        // the copy of the setup program.
        content.header.UninstallDir = temp.Path();
        // The last member is the target folder's index: 0 puts the file at app\bin\tool.exe.
        content.files.push_back({"bin\\tool.exe", PatternBytes(40, 1), true, 0});
    }
    void TearDown() override
    {
        // The registry and the root of C: lie outside the temporary folder, so what a run leaves
        // there is deleted by hand. The key ending in " 1.0" is made by the test for an earlier
        // version.
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.DeleteKey(kUninstallKeys + product);
        registry.DeleteKey(kUninstallKeys + product + " 1.0");
        RemoveFile("C:\\ybuninst-setup.log");
    }
    // Gives the exit code of the setup: 0 for a completed run, 8 for one that was refused or
    // broken off. The package goes into a copy, so the built setup program itself stays unchanged.
    int Run()
    {
        const std::string program = temp.File("ybuninst-setup.exe");
        // FALSE lets the copy replace the one from an earlier call, so each round of a loop embeds
        // its package into a fresh program.
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        EmbedPackage(program, BuildPackage(content));
        return RunAndWait(program, "");
    }

    TTempFolder temp;
    TPackageContent content;
    std::string product;
};

TEST_F(SetupUninstallRunTest, ASuccessfulRunRegistersTheProductAndItsFiles)
{
    ASSERT_EQ(Run(), 0);
    const std::string info = temp.File(product + ".del");
    ASSERT_TRUE(FileExists(info));
    const std::string text = ReadFileText(info);
    EXPECT_NE(text.find(temp.File("app\\bin\\tool.exe")), std::string::npos) << text;
    EXPECT_NE(text.find("ProgramName=" + product), std::string::npos) << text;

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kUninstallKeys + product, false));
    EXPECT_EQ(StringValue(registry, "DisplayName"), product);
    EXPECT_NE(StringValue(registry, "UninstallString").find(info), std::string::npos);
    // The registration vouches for exactly the file the run wrote.
    TSha256 hash;
    hash.Update(text.data(), text.size());
    // The uninstaller checks the file against this value before it removes anything, and refuses a
    // file that was changed afterwards.
    EXPECT_EQ(StringValue(registry, kInfoFileHashValue), DigestHex(hash.Finish()));
}

// Every file and folder below folder, one a line, the folder's own path left out.
std::string FolderTree(const std::string& folder)
{
    std::string tree;
    for (const std::string& name : FolderNames(folder)) {
        const std::string path = folder + "\\" + name;
        // Each line is a full path, and a folder's line comes before the lines of what it holds:
        // app\docs, then app\docs\guide, then the files in it.
        tree += path + "\n";
        if (FolderExistsOnDisk(path))
            tree += FolderTree(path);
    }
    return tree;
}

// Installs, then runs the command the registration gives for a silent uninstall, as the
// list of installed programs would: what the product was is gone, whatever its layout.
TEST_F(SetupUninstallRunTest, TheRegisteredSilentUninstallLeavesNothingOfTheProduct)
{
    // The registered command starts the uninstaller from its installed place, and these packages
    // do not bring it along, so it has to be put there before the first run.
    const std::string uninstaller = InstalledUninstallerPath();
    ASSERT_TRUE(ForceFolders(FolderPart(uninstaller)));
    ASSERT_TRUE(CopyFileA(UninstallerProgramPath().c_str(), uninstaller.c_str(), FALSE));
    const std::string app = temp.File("app");
    const struct {
        const char* name;
        // Bit 0 stands for target folder 0 and the top bit for the chosen folder. Each case sets
        // the bit of the folder its files go to, since only files of a recorded folder are listed
        // for removal.
        uint32_t folderMask;
        bool targetFolder;  // the files go to target folder 0, else to the chosen folder
        bool infoInProduct;
        bool selfCopy;
        const char* userFile;  // written below the product before the uninstall; stays alone
    } cases[] = {
        {"the chosen folder only", 0x80000000u, false, true, false, nullptr},
        {"a target folder with nested folders", 1, true, false, false, nullptr},
        {"the self-copy inside the product", 0x80000000u, false, false, true, nullptr},
        {"a file the user added", 0x80000000u, false, true, false, "docs\\guide\\my notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The header is carried from one case to the next, so every field that a case varies is
        // set anew, starting with the folder that SetUp added.
        content.header.TargetFolders.Clear();
        if (c.targetFolder)
            content.header.TargetFolders.Add(app);
        content.header.Flags = pfSilent | pfUninstall | pfDefaultFolder;
        content.header.DefaultFolder = app;
        content.header.FolderMask = c.folderMask;
        // With app, the information file lies in the very folder that the uninstall has to remove;
        // otherwise it lies in a folder beside the product.
        content.header.UninstallDir = c.infoInProduct ? app : temp.File("uninstall");
        content.header.SelfCopy = c.selfCopy;
        content.header.SelfCopyPath = app + "\\Setup\\<ProductName> Setup.exe";
        content.header.SelfCopyRegKey = "Software\\ybtests uninstall self-copy";
        // An index of -1 means the chosen folder, which is app here through DefaultFolder, so both
        // layouts give the same paths on the disk.
        const int32_t folder = c.targetFolder ? 0 : -1;
        content.files = {{"readme.txt", PatternBytes(40, 1), true, folder},
                         {"docs\\guide\\index.html", PatternBytes(50, 2), true, folder},
                         {"docs\\img\\logo.png", PatternBytes(60, 3), false, folder}};
        ASSERT_EQ(Run(), 0) << ReadFileText("C:\\ybuninst-setup.log");
        ASSERT_TRUE(FileExists(app + "\\docs\\guide\\index.html"));
        if (c.userFile)
            ASSERT_TRUE(WriteFileText(AppendPath(app, c.userFile), "the user's"));
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(kUninstallKeys + product, false));
        const std::string command = StringValue(registry, "SilentUninstall");
        // The test must not hold the key open while the uninstaller deletes it.
        registry.CloseKey();

        EXPECT_EQ(RunCommandAndWait(command, 60000), 0) << command;
        const std::string log = GetTempFolder() + product + ".log";
        // The log normally goes beside the information file. When that lies in the product's
        // folder, which is to disappear, the log goes to the temporary folder instead.
        const std::string logText = ReadFileText(c.infoInProduct ? log : temp.File("uninstall\\" + product + ".log"));
        EXPECT_NE(logText.find("Uninstall completed."), std::string::npos) << logText;
        if (c.userFile) {
            // Only the user's file and the two folders leading to it may remain: readme.txt,
            // index.html and the whole of docs\img are gone.
            EXPECT_EQ(FolderTree(app), app + "\\docs\n" + app + "\\docs\\guide\n" + AppendPath(app, c.userFile) + "\n");
            EXPECT_NE(logText.find("The folder \"" + app + "\\docs\\guide\" is kept: it holds files that the product did "
                                   "not install"), std::string::npos) << logText;
        } else {
            EXPECT_FALSE(FolderExistsOnDisk(app)) << FolderTree(app);
        }
        EXPECT_FALSE(registry.KeyExists(kUninstallKeys + product));
        // Without SetRootKey a TRegistry works on HKEY_CURRENT_USER, which is where the key of the
        // self-copy is looked for.
        TRegistry user;
        EXPECT_FALSE(user.KeyExists("\\" + content.header.SelfCopyRegKey));
        EXPECT_FALSE(FileExists(content.header.UninstallDir + "\\" + product + ".del"));
        // The next case uses the same names, so a log or file left from this one could make its
        // checks pass wrongly.
        RemoveFile(log);
        RemoveTree(app);
        RemoveTree(temp.File("uninstall"));
        RemoveFile("C:\\ybuninst-setup.log");
    }
    TRegistry user;
    user.DeleteKey("\\Software\\ybtests uninstall self-copy");
}

TEST_F(SetupUninstallRunTest, AnAbortedRunRegistersNothing)
{
    // This entry climbs out of its target folder, which makes the setup break off with exit code
    // 8. The package still asks for a registration, so the checks below show that none is left
    // after a failed run.
    content.files.push_back({"..\\outside.txt", PatternBytes(4, 2), false, 0});
    EXPECT_EQ(Run(), 8);
    EXPECT_FALSE(FileExists(temp.File(product + ".del")));
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.KeyExists(kUninstallKeys + product));
}

// The product name becomes the information file's name and a registry key name: one that
// would make a path of either ends the run before anything is written.
TEST_F(SetupUninstallRunTest, AProductNameThatIsNoPlainNameIsRefusedBeforeAnythingIsWritten)
{
    // Each name is paired with the part of the log message that tells which rule refused it.
    const std::pair<std::string, const char*> names[] = {
        {"..\\..\\ybtests-escape", "holds a \"\\\" or \"/\""},
        {"ybtests\\nested", "holds a \"\\\" or \"/\""},
        {"CON", "is the device CON"},
        {"ybtests product.", "ends in a dot or a blank"},
    };
    for (const auto& [name, rule] : names) {
        SCOPED_TRACE(name);
        content.messages[msgProductName] = name;
        EXPECT_EQ(Run(), 8);
        const std::string log = ReadFileText("C:\\ybuninst-setup.log");
        EXPECT_NE(log.find("The product name \"" + name + "\" cannot name the uninstall registration: "),
                  std::string::npos) << log;
        EXPECT_NE(log.find(rule), std::string::npos) << log;
        EXPECT_FALSE(FolderExistsOnDisk(temp.File("app")));
        // The program copy is the only entry allowed, so an information file or folder under any
        // other name would show up here too.
        EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"ybuninst-setup.exe"});
        // A name that makes a path would have put the file outside the folder listed above.
        if (name.find('\\') != std::string::npos)
            EXPECT_FALSE(FileExists(temp.File(name + ".del")));
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(registry.KeyExists(kUninstallKeys + name));
        // The next round reads the same log path and must not find this round's message there.
        RemoveFile("C:\\ybuninst-setup.log");
    }
}

TEST_F(SetupUninstallRunTest, AnEarlierVersionFoundInSilentModeEndsTheRun)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kUninstallKeys + product + " 1.0", true));
    EXPECT_TRUE(Ok(registry.WriteString("UninstallString", "uninstall-old.exe")));
    // The run fills in the placeholder: for a product named "P" it looks for the key "P 1.0",
    // which is the one registered above.
    content.header.EarlierProducts.Add("<ProductName> 1.0");
    EXPECT_EQ(Run(), 8);
    // The file is missing because the run ended at the question, before it installed anything.
    EXPECT_FALSE(FileExists(temp.File("app\\bin\\tool.exe")));
    const std::string log = ReadFileText("C:\\ybuninst-setup.log");
    // A silent run cannot ask, so the question that a dialog would show is written to the log as
    // an error.
    EXPECT_NE(log.find("Error (Setup Message Code 262): \r\n\r\nDo you want setup to remove existing " + product +
                       " 1.0 from your system before continue? (recommended)"),
              std::string::npos)
        << log;
}

}  // namespace
