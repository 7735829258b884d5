// A package's client hook DLL in a real silent run: the order of its calls, a hook that
// ends the run, a hook that chooses the folder, and one that skips or moves single files.
#include <gtest/gtest.h>

#include <windows.h>

#include "Embed.h"
#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    const std::string text = ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ClientHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.header.Flags = pfSilent | pfClientDll | pfDefaultFolder;
        content.header.DefaultFolder = Target();
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            content.files.push_back({name, PatternBytes(50, name[0]), true, -1});
    }

    // Builds the setup program with the hook DLL of the test program's folder and runs it;
    // its exit code.
    int Run(const char* hookDll) { return RunWith(FileBytes(TestProgramFolder() + "\\" + hookDll)); }
    // The same with the DLL's bytes; the run's log is kept in setupLog.
    int RunWith(const std::vector<uint8_t>& dll)
    {
        const std::string program = temp.File("ybhook-setup.exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
        AddResources(program, {{"YB_STORAGE", BuildPackage(content)}, {"CLIENT_DLL", CompressData(dll, 6)}});
        TEnvironment log("YBHOOK_LOG", LogPath());
        const int code = RunAndWait(program, "");
        setupLog = FileExists("C:\\ybhook-setup.log") ? ReadFileText("C:\\ybhook-setup.log") : std::string();
        RemoveFile("C:\\ybhook-setup.log");
        return code;
    }
    std::string Target() const { return temp.File("target"); }
    std::string LogPath() const { return temp.File("hooks.log"); }
    // The hooks called, in order, without their buffers.
    std::vector<std::string> Calls() const
    {
        TStringList lines;
        if (FileExists(LogPath()))
            lines.SetText(ReadFileText(LogPath()));
        std::vector<std::string> calls;
        for (const std::string& line : lines)
            calls.push_back(line.substr(0, line.find('|')));
        return calls;
    }

    TTempFolder temp;
    TPackageContent content;
    std::string setupLog;
};

TEST_F(ClientHookTest, EveryHookIsCalledInTheRunsOrder)
{
    EXPECT_EQ(Run("ybSampleHook.dll"), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "BeforeExecute", "BeforeGetPassword", "AfterGetPassword", "BeforeAcceptLicense",
                           "AfterAcceptLicense", "BeforeGetTargetFolder", "AfterGetTargetFolder",
                           "BeforeExtractFiles", "GetExtarctedFileName", "GetExtarctedFileName",
                           "GetExtarctedFileName", "AfterExtractFiles", "BeforeExecuteCommand",
                           "AfterExecuteCommand", "AfterExecute", "BeforeDeleteTempFiles", "BeforeDeleteTempFiles",
                           "AfterDeleteTempFiles", "AfterDeleteTempFiles", "BeforeTerminate"}));
    EXPECT_EQ(FileBytes(Target() + "\\c.txt"), content.files[2].data);
    // The hook saw each file's full target path.
    EXPECT_NE(ReadFileText(LogPath()).find("GetExtarctedFileName|" + Target() + "\\b.txt\n"), std::string::npos);
}

TEST_F(ClientHookTest, AHookThatAnswersFalseEndsTheRunAtOnce)
{
    TEnvironment fail("YBHOOK_FAIL", "BeforeExecute");
    EXPECT_EQ(Run("ybSampleHook.dll"), 8) << "a run that installed nothing";
    EXPECT_EQ(Calls(), std::vector<std::string>{"BeforeExecute"});
    EXPECT_FALSE(FolderExistsOnDisk(Target()));
}

TEST_F(ClientHookTest, TheHookCanChooseTheTargetFolder)
{
    content.header.Flags &= ~pfDefaultFolder;
    const std::string chosen = temp.File("chosen by hook");
    TEnvironment folder("YBHOOK_FOLDER", chosen);
    EXPECT_EQ(Run("ybSampleHook.dll"), 0);
    EXPECT_EQ(FileBytes(chosen + "\\a.txt"), content.files[0].data);
    // Later hooks see what the folder hook left in the buffer.
    EXPECT_NE(ReadFileText(LogPath()).find("AfterGetTargetFolder|" + chosen + "\n"), std::string::npos);
}

TEST_F(ClientHookTest, TheHookCanSkipOrMoveSingleFiles)
{
    TEnvironment skip("YBHOOK_SKIP", "\\b.txt");
    const std::string moved = temp.File("moved.txt");
    TEnvironment redirect("YBHOOK_REDIRECT", "\\c.txt=" + moved);
    EXPECT_EQ(Run("ybSampleHook.dll"), 0);
    EXPECT_TRUE(FileExists(Target() + "\\a.txt"));
    EXPECT_FALSE(FileExists(Target() + "\\b.txt"));
    EXPECT_FALSE(FileExists(Target() + "\\c.txt"));
    EXPECT_EQ(FileBytes(moved), content.files[2].data);
}

// The answer is the byte in AL: a hook whose answer has other bits set above it (as one
// written in assembly may leave them) is read by that byte alone, through a whole run.
TEST_F(ClientHookTest, AnAnswerIsTheLowByteAlone)
{
#if defined(__i386__)
    using TWideEntry = unsigned(__attribute__((regparm(1))) *)(char* buffer);
#else
    using TWideEntry = unsigned (*)(char* buffer);
#endif
    // The fixture's answers do carry the bits: zero and one in the byte, 0x5A5A5A above.
    TModuleHandle hook(LoadLibraryA((TestProgramFolder() + "\\wide_answer_hook.dll").c_str()));
    ASSERT_TRUE(hook);
    auto entry = reinterpret_cast<TWideEntry>(reinterpret_cast<void*>(GetProcAddress(hook.Get(), "BeforeGetPassword")));
    ASSERT_TRUE(entry);
    char buffer[260] = "";
    EXPECT_EQ(entry(buffer), 0x5A5A5A01u);
    {
        TEnvironment fail("YBHOOK_FAIL", "BeforeGetPassword");
        EXPECT_EQ(entry(buffer), 0x5A5A5A00u);
    }

    // Every export answering one: the whole run, each hook seeing its buffer.
    EXPECT_EQ(Run("wide_answer_hook.dll"), 0);
    EXPECT_EQ(Calls().size(), 20u);
    EXPECT_NE(ReadFileText(LogPath()).find("GetExtarctedFileName|" + Target() + "\\b.txt\n"), std::string::npos);
    EXPECT_EQ(FileBytes(Target() + "\\c.txt"), content.files[2].data);
    RemoveFile(LogPath());
    RemoveTree(Target());

    // Zero with the bits above it ends the run.
    TEnvironment fail("YBHOOK_FAIL", "BeforeGetPassword");
    EXPECT_EQ(Run("wide_answer_hook.dll"), 8);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeExecute", "BeforeGetPassword"}));
    EXPECT_FALSE(FolderExistsOnDisk(Target()));
}

// A DLL that the program cannot load, such as one built for the other architecture, fails
// the run with the system's reason before any step.
TEST_F(ClientHookTest, ADllThatDoesNotLoadFailsTheRun)
{
    const std::string otherHook = OtherBuildFolder() + "\\tests\\ybSampleHook.dll";
    ASSERT_TRUE(FileExists(otherHook)) << otherHook;
    const std::string text = "not a module";
    const struct {
        const char* what;
        std::vector<uint8_t> dll;
    } cases[] = {
        {"the other architecture's hook", FileBytes(otherHook)},
        {"no module at all", std::vector<uint8_t>(text.begin(), text.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunWith(c.dll), 8);
        EXPECT_NE(setupLog.find("Cannot load the package's client hook DLL \""), std::string::npos) << setupLog;
        EXPECT_NE(setupLog.find("(193: "), std::string::npos) << setupLog;
        EXPECT_TRUE(Calls().empty());
        EXPECT_FALSE(FolderExistsOnDisk(Target()));
    }
}

TEST_F(ClientHookTest, ADllWithoutExportsChangesNothing)
{
    EXPECT_EQ(Run("ybEmptyHook.dll"), 0);
    for (const TPackFile& file : content.files)
        EXPECT_EQ(FileBytes(Target() + "\\" + file.name), file.data);
}

TEST_F(ClientHookTest, TheDllIsGoneWhenTheProgramEnds)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const auto privateFolders = [&] {
        int count = 0;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((std::string(temp) + "qx~setup*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ++count;
            while (FindNextFileA(find, &data));
            FindClose(find);
        }
        return count;
    };
    const int before = privateFolders();
    TEnvironment fail("YBHOOK_FAIL", "AfterExtractFiles");
    EXPECT_EQ(Run("ybSampleHook.dll"), 8);
    EXPECT_EQ(privateFolders(), before);
}

}  // namespace
