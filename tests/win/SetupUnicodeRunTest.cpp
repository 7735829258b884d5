// Names from the system and the person outside the ANSI code page (1252 here), and the code
// page's own names, in real silent runs of setup.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include "Embed.h"
#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/WideText.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "win/InfTestSupport.h"
#include "rtl/win/Registry.h"

namespace {

const std::string kCyrillic = "\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430";  // Установка
const std::string kChinese = "\u5b89\u88c5";                                               // 安装
const std::string kUtf8Mark = "\xEF\xBB\xBF";

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A copy of setup.exe at path (any name), holding content's package unless it is empty.
void PutSetupProgram(const TTempFolder& temp, const std::string& path, TPackageContent* content)
{
    const std::string staged = temp.File("staged-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), staged.c_str(), FALSE));
    if (content)
        EmbedPackage(staged, BuildPackage(*content));
    ASSERT_TRUE(Ok(MakeFolders(FolderPart(path), "folder")));
    ASSERT_TRUE(RenameFile(staged, path)) << path;
}

// The log of the setup program at path in its default place, taken away.
std::string TakeDefaultLog(const std::string& program)
{
    std::string name = FileNamePart(program);
    name.resize(name.rfind('.'));
    const std::string log = "C:\\" + name + ".log";
    const std::string text = OnDisk(log) ? ReadFileText(log) : "(no log at " + log + ")";
    RemoveFile(log);
    return text;
}

class SetupUnicodeRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.header.Flags = pfSilent;
        content.files.push_back({"readme.txt", PatternBytes(300, 1), true, -1});
        content.files.push_back({"bin\\tool.dll", PatternBytes(5000, 2), true, -1});
    }
    void ExpectInstalledIn(const std::string& folder) const
    {
        for (const TPackFile& file : content.files)
            EXPECT_TRUE(OnDisk(AppendPath(folder, file.name))) << AppendPath(folder, file.name);
    }

    TTempFolder temp;
    TPackageContent content;
};

// A folder given with /D= that the code page cannot hold is taken whole. The log names no
// path: it keeps the code page's bytes.
TEST_F(SetupUnicodeRunTest, TargetFoldersOutsideTheCodePageGetEveryFile)
{
    for (const std::string& name : {kCyrillic, kChinese}) {
        const std::string target = temp.File(name + "\\" + name);
        const std::string program = temp.File("ybunicode-d.exe");
        PutSetupProgram(temp, program, &content);
        EXPECT_EQ(RunAndWait(program, "/S /D=\"" + target + "\""), 0) << name;
        ExpectInstalledIn(target);
        EXPECT_EQ(TakeDefaultLog(program).rfind("Created on ", 0), 0u);
        RemoveTree(temp.File(name));
        RemoveFile(program);
    }
}

// A log that must name a path outside the code page is UTF-8 after a byte-order mark, with
// the path whole.
TEST_F(SetupUnicodeRunTest, ALogThatNamesAPathOutsideTheCodePageIsUtf8)
{
    const std::string target = temp.File(kCyrillic);
    ASSERT_TRUE(Ok(MakeFolders(target, "folder")));
    PutFileText(target + "\\bin", "a file where a folder should be");
    const std::string program = temp.File("ybunicode-utf8log.exe");
    PutSetupProgram(temp, program, &content);

    EXPECT_EQ(RunAndWait(program, "/D=\"" + target + "\""), 8);
    const std::string log = TakeDefaultLog(program);
    EXPECT_EQ(log.rfind(kUtf8Mark + "Created on ", 0), 0u) << log;
    EXPECT_NE(log.find(target + "\\bin\\tool.dll"), std::string::npos) << log;
}

// Names the code page holds are the package's bytes, as before: the files arrive under their
// names and the log keeps the code page's bytes.
TEST_F(SetupUnicodeRunTest, NamesTheCodePageHoldsKeepTheirBytes)
{
    content.header.Flags |= pfDefaultFolder;
    content.header.DefaultFolder = temp.Path() + "\\caf\xE9\\na\xEFve\x99\x80";  // café\naïve™€
    content.files.push_back({"\xFC" "ber.txt", PatternBytes(10, 3), false, -1});   // über.txt
    content.files.push_back({"euro\x80.txt", PatternBytes(10, 4), false, -1});     // euro€.txt
    content.messages[msgWelcomeText] = "Willkommen, caf\xE9!";
    const std::string program = temp.File("ybunicode-cp.exe");
    PutSetupProgram(temp, program, &content);

    EXPECT_EQ(RunAndWait(program, ""), 0);
    const std::string target = temp.File("caf\u00e9\\na\u00efve\u2122\u20ac");
    ASSERT_TRUE(OnDisk(target + "\\\u00fcber.txt"));
    EXPECT_EQ(ReadFileText(target + "\\\u00fcber.txt"), Text(content.files[2].data));
    EXPECT_EQ(ReadFileText(target + "\\euro\u20ac.txt"), Text(content.files[3].data));
    const std::string log = TakeDefaultLog(program);
    EXPECT_EQ(log.rfind("Created on ", 0), 0u) << "no byte-order mark";
    EXPECT_NE(log.find("Willkommen, caf\xE9!"), std::string::npos) << log;
}

// A setup program named outside the code page writes its log under its own name.
TEST_F(SetupUnicodeRunTest, AProgramNamedOutsideTheCodePageLogsUnderItsName)
{
    content.header.Flags |= pfDefaultFolder;
    content.header.DefaultFolder = temp.File("target");
    const std::string program = temp.File(kChinese + "\\" + kChinese + ".exe");
    PutSetupProgram(temp, program, &content);

    EXPECT_EQ(RunAndWait(program, ""), 0);
    ExpectInstalledIn(temp.File("target"));
    EXPECT_EQ(TakeDefaultLog(program).rfind("Created on ", 0), 0u);
}

// A package module in a folder outside the code page, and /LOG= into one.
TEST_F(SetupUnicodeRunTest, AModuleAndALogInFoldersOutsideTheCodePage)
{
    content.header.Flags |= pfDefaultFolder;
    content.header.DefaultFolder = temp.File("target");
    const std::string module = temp.File("\u6a21\u5757\\package.dll");  // 模块
    PutSetupProgram(temp, module, &content);
    const std::string program = temp.File("ybunicode-module.exe");
    PutSetupProgram(temp, program, nullptr);
    const std::string log = temp.File(kCyrillic + "\\setup.log");

    EXPECT_EQ(RunAndWait(program, "/LOG=\"" + log + "\" \"" + module + "\""), 0);
    ExpectInstalledIn(temp.File("target"));
    ASSERT_TRUE(OnDisk(log));
    EXPECT_EQ(ReadFileText(log).rfind("Created on ", 0), 0u);
    RemoveFile(TakeDefaultLog(program));
}

// A user whose temporary folder lies under a Cyrillic name: the package's hook DLL goes
// there, <TempDir> leads there, and the hook reads each file's path in a form of the code
// page that names the same file.
TEST_F(SetupUnicodeRunTest, ATemporaryFolderUnderACyrillicUserName)
{
    const std::string userTemp = temp.File("\u041f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u044c\\Temp");
    ASSERT_TRUE(Ok(MakeFolders(userTemp, "folder")));
    TEnvironment tmp("TMP", userTemp);
    TEnvironment tempVariable("TEMP", userTemp);
    const std::string hookLog = temp.File("hooks.log");
    TEnvironment hooks("YBHOOK_LOG", hookLog);
    content.header.Flags |= pfDefaultFolder | pfClientDll;
    content.header.DefaultFolder = "<TempDir>app";
    const std::string program = temp.File("ybunicode-temp.exe");
    const std::string staged = temp.File("staged-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), staged.c_str(), FALSE));
    const std::string dll = ReadFileText(TestProgramFolder() + "\\ybSampleHook.dll");
    AddResources(staged, {{"YB_STORAGE", BuildPackage(content)},
                          {"CLIENT_DLL", CompressData(std::vector<uint8_t>(dll.begin(), dll.end()), 6)}});
    ASSERT_TRUE(RenameFile(staged, program));

    EXPECT_EQ(RunAndWait(program, ""), 0) << TakeDefaultLog(program);
    ExpectInstalledIn(userTemp + "\\app");
    const std::string calls = ReadFileText(hookLog);
    const std::string mark = "GetExtarctedFileName|";
    const size_t at = calls.find(mark);
    ASSERT_NE(at, std::string::npos) << calls;
    const std::string seen = calls.substr(at + mark.size(), calls.find('\n', at) - at - mark.size());
    // (Shown as the program reads it: the report takes UTF-8 only.)
    EXPECT_EQ(seen.find('?'), std::string::npos) << FromCodePage(seen);
    EXPECT_TRUE(OnDisk(FromCodePage(seen))) << FromCodePage(seen);
}

// A product installed into a folder outside the code page is registered with an information
// file in UTF-16, and the registered silent uninstall removes all of it.
TEST_F(SetupUnicodeRunTest, AProductInAFolderOutsideTheCodePageIsUninstalledWhole)
{
    const std::string product = "ybtests unicode " + std::to_string(GetCurrentProcessId());
    const std::string uninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    const std::string uninstaller = InstalledUninstallerPath();
    ASSERT_TRUE(ForceFolders(FolderPart(uninstaller)));
    ASSERT_TRUE(CopyFileA(UninstallerProgramPath().c_str(), uninstaller.c_str(), FALSE));
    content.messages[msgProductName] = product;
    content.header.Flags |= pfUninstall;
    content.header.FolderMask = 0x80000000u;  // the chosen folder's files are recorded
    content.header.UninstallDir = temp.File("uninstall");
    const std::string app = temp.File(kCyrillic + "\\" + kChinese);
    const std::string program = temp.File("ybunicode-uninst.exe");
    PutSetupProgram(temp, program, &content);

    ASSERT_EQ(RunAndWait(program, "/D=\"" + app + "\""), 0) << TakeDefaultLog(program);
    TakeDefaultLog(program);
    ExpectInstalledIn(app);
    const std::string info = ReadFileText(temp.File("uninstall\\" + product + ".del"));
    EXPECT_EQ(info.compare(0, 2, "\xFF\xFE"), 0) << "UTF-16 after its byte-order mark";
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(uninstallKey, false));
    const std::string command = StringValue(registry, "SilentUninstall");
    registry.CloseKey();

    EXPECT_EQ(RunCommandAndWait(command, 60000), 0) << command;
    EXPECT_FALSE(OnDisk(app));
    EXPECT_FALSE(registry.KeyExists(uninstallKey));
    registry.DeleteKey(uninstallKey);
}

}  // namespace
