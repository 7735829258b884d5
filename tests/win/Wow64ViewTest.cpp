// What a user of the 32-bit setup program gets on 64-bit Windows: the 32-bit Program Files
// and Common Files, registry values and the uninstall registration in the registry's 32-bit
// view, and a registered uninstall (the 32-bit qxUninst.exe) that removes the product.
#include <gtest/gtest.h>

#include <windows.h>

#if defined(__i386__)

#include "PackageWriter.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

const char* const kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kUninstallKeys = std::string(kCurrentVersion) + "\\Uninstall\\";

// A string value of HKEY_LOCAL_MACHINE in one view of the registry (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY); empty when the key or the value is missing.
std::string MachineValue(REGSAM view, const std::string& key, const std::string& name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
        return std::string();
    char value[1024] = {};
    DWORD size = sizeof value - 1, type = 0;
    const LONG result = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

bool MachineKeyExists(REGSAM view, const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// The machine type of a program file (IMAGE_FILE_MACHINE_I386 for a 32-bit one); 0 when it
// cannot be read.
WORD MachineOf(const std::string& program)
{
    const std::string bytes = ReadFileText(program);
    if (bytes.size() < 0x40)
        return 0;
    const uint32_t header = *reinterpret_cast<const uint32_t*>(bytes.data() + 0x3C);
    if (header + 6 > bytes.size())
        return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + header + 4);
}

class Wow64ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
            GTEST_SKIP() << "a 32-bit program on 32-bit Windows has one view only";
        tag = "ybwow64-" + std::to_string(GetCurrentProcessId());
        programFiles32 = MachineValue(KEY_WOW64_32KEY, kCurrentVersion, "ProgramFilesDir");
        programFiles64 = MachineValue(KEY_WOW64_64KEY, kCurrentVersion, "ProgramFilesDir");
        commonFiles32 = MachineValue(KEY_WOW64_32KEY, kCurrentVersion, "CommonFilesDir");
        ASSERT_NE(programFiles32, "");
        ASSERT_NE(programFiles32, programFiles64);
    }
    void TearDown() override
    {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKeys + tag).c_str(), view, 0);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ("Software\\ybtests\\" + tag).c_str(), view, 0);
        }
        RemoveTree(programFiles32 + "\\" + tag);
        if (placedUninstaller)
            RemoveFile(uninstaller);
        RemoveFile("C:\\ybwow64-setup.log");
    }

    std::string tag, programFiles32, programFiles64, commonFiles32, uninstaller;
    bool placedUninstaller = false;
    TTempFolder temp;
};

TEST_F(Wow64ViewTest, TheProductLandsInTheThirtyTwoBitPlacesAndItsUninstallRemovesIt)
{
    TPackageContent content;
    content.messages = DefaultMessages();
    content.messages[msgWelcomeText] = "";
    content.messages[msgProductName] = tag;
    content.header.Flags = pfSilent | pfUninstall;
    content.header.TargetFolders.Add("<ProgramFilesDir>\\" + tag);
    content.header.FolderMask = 1;  // the product's files are recorded
    content.header.UninstallDir = temp.Path();
    content.files.push_back({"app.txt", PatternBytes(100, 7), true, 0});
    const std::string inf = "[HKEY_LOCAL_MACHINE]\r\n-(uk)Software\\ybtests\\" + tag + ":Folder=<CommonFilesDir>\r\n";
    content.header.SetupInfIndex = static_cast<int16_t>(content.files.size());
    content.files.push_back({"setup.inf", std::vector<uint8_t>(inf.begin(), inf.end()), true, 0});
    const std::string program = temp.File("ybwow64-setup.exe");
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE));
    EmbedPackage(program, BuildPackage(content));
    ASSERT_EQ(RunAndWait(program, ""), 0) << ReadFileText("C:\\ybwow64-setup.log");

    // Files under the 32-bit Program Files; the INF file's value, with the 32-bit Common Files,
    // and the registration in the 32-bit view only.
    const std::string installed = programFiles32 + "\\" + tag + "\\app.txt";
    EXPECT_TRUE(FileExists(installed));
    EXPECT_FALSE(FileExists(programFiles64 + "\\" + tag + "\\app.txt"));
    EXPECT_EQ(MachineValue(KEY_WOW64_32KEY, "Software\\ybtests\\" + tag, "Folder"), commonFiles32);
    EXPECT_FALSE(MachineKeyExists(KEY_WOW64_64KEY, "Software\\ybtests\\" + tag));
    const std::string command = MachineValue(KEY_WOW64_32KEY, kUninstallKeys + tag, "SilentUninstall");
    EXPECT_FALSE(MachineKeyExists(KEY_WOW64_64KEY, kUninstallKeys + tag));
    uninstaller = commonFiles32 + "\\Orvelt\\qxUninst.exe";
    ASSERT_EQ(command.rfind("\"" + uninstaller + "\"", 0), 0u) << command;

    // The registered command starts the 32-bit uninstaller (the one a product's setup
    // delivers), which removes the product, its value and its registration.
    if (!FileExists(uninstaller)) {
        ASSERT_TRUE(ForceFolders(commonFiles32 + "\\Orvelt"));
        ASSERT_TRUE(CopyFileA(UninstallerProgramPath().c_str(), uninstaller.c_str(), FALSE));
        placedUninstaller = true;
    }
    ASSERT_EQ(MachineOf(uninstaller), IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(RunCommandAndWait(command, RobotDeadlineMs), 0);
    EXPECT_FALSE(FileExists(installed));
    EXPECT_FALSE(MachineKeyExists(KEY_WOW64_32KEY, "Software\\ybtests\\" + tag));
    EXPECT_FALSE(MachineKeyExists(KEY_WOW64_32KEY, kUninstallKeys + tag));
}

}  // namespace

#endif
