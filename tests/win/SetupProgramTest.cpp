// Checks on the built setup program: what Windows sees of its file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "rtl/win/Handles.h"
#include "support/WinTestSupport.h"

namespace {

TEST(SetupProgram, IsAGuiProgramWithItsIconsAndVersion)
{
    const std::string path = SetupProgramPath();
    EXPECT_TRUE(HasProgramIcons(path));
    EXPECT_EQ(VersionString(path, "OriginalFilename"), "setup.exe");

    // The subsystem field of the optional header: a GUI program opens no console.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TFileHandle owner(file);
    std::vector<char> head(4096);
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(head.data() + dos->e_lfanew);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// The program alone holds no package: it shows nothing and tells by its exit code that
// nothing was installed.
TEST(SetupProgram, RunsAndTellsThatItHoldsNoPackage)
{
    EXPECT_EQ(RunAndWait(SetupProgramPath(), "", 20000), 8);
}

}  // namespace
