// Checks on the built setup program: what Windows sees of its file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "VendorIdentity.h"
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

std::vector<uint8_t> ResourceBytes(HMODULE module, const char* type, const char* name)
{
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR first)
{
    *reinterpret_cast<std::string*>(first) = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name;
    return FALSE;
}

// The images a group names, in its order.
std::vector<std::vector<uint8_t>> GroupImages(HMODULE module, const std::string& group)
{
    const std::vector<uint8_t> directory = ResourceBytes(module, RT_GROUP_ICON, group.c_str());
    std::vector<std::vector<uint8_t>> images;
    for (size_t at = 6; at + 14 <= directory.size(); at += 14)
        images.push_back(ResourceBytes(module, RT_ICON, MAKEINTRESOURCEA(directory[at + 12] | directory[at + 13] << 8)));
    return images;
}

// What Windows reads before it starts a program: the manifest asking for administrator
// rights in both programs, and setup.exe's file icon, the first icon group in the
// directory's order, showing MAINICON's picture.
TEST(SetupProgram, BothProgramsCarryTheManifestAndSetupShowsItsMainIcon)
{
    const std::string manifest = ManifestText(TExecutionLevel::Admin);
    for (const std::string& path : {SetupProgramPath(), UninstallerProgramPath()}) {
        TModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module) << path;
        EXPECT_EQ(ResourceBytes(module.Get(), RT_MANIFEST, MAKEINTRESOURCEA(1)),
                  std::vector<uint8_t>(manifest.begin(), manifest.end())) << path;
    }
    TModuleHandle setup(LoadLibraryExA(SetupProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    std::string first;
    EnumResourceNamesA(setup.Get(), RT_GROUP_ICON, TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
    ASSERT_NE(first, "");
    EXPECT_EQ(GroupImages(setup.Get(), first), GroupImages(setup.Get(), "MAINICON")) << first;
}

// The test program carries the same manifest at the user's level, so its dialogs run as
// setup.exe's do: with common controls 6 and aware of the screen's DPI.
TEST(SetupProgram, TheManifestBringsCommonControls6AndDpiAwareness)
{
    // The process's activation context sends comctl32.dll to the common controls 6 assembly.
    ACTCTX_SECTION_KEYED_DATA redirection = {};
    redirection.cbSize = sizeof redirection;
    EXPECT_TRUE(FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, "comctl32.dll",
                                         &redirection))
        << GetLastError();

    using TGetContext = HANDLE(WINAPI*)();
    using TAwareness = int(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleA("user32.dll");
    const auto getContext = reinterpret_cast<TGetContext>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<TAwareness>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_TRUE(getContext && awareness);
    EXPECT_EQ(awareness(getContext()), 2 /* DPI_AWARENESS_PER_MONITOR_AWARE */);
}

// The program alone holds no package: it shows nothing and tells by its exit code that
// nothing was installed.
TEST(SetupProgram, RunsAndTellsThatItHoldsNoPackage)
{
    EXPECT_EQ(RunAndWait(SetupProgramPath(), "", 20000), 8);
}

}  // namespace
