// Shared by the tests of the setup INF processor, shell links and the uninstall recorder:
// registry values read back with the plain API, names of their own for each test.
#pragma once

#include "support/TestSupport.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/qxUtils.h"
#include "install/win/ShLinks.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileSystem.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/Registry.h"
#include "support/WinTestSupport.h"

// The lines of a list, for comparisons with a vector.
inline std::vector<std::string> Lines(const TStringList& list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// A name no other test (or test process) uses at the same time.
inline std::string UniqueTestName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    return Format("%s-%lu-%lu-%u", prefix.c_str(), GetCurrentProcessId(), GetTickCount(), counter++);
}

struct TRegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

inline TRegValue ReadRegValue(HKEY root, const std::string& key, const std::string& name)
{
    TRegValue value;
    DWORD size = 0;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     value.data.empty() ? nullptr : value.data.data(), &size) != ERROR_SUCCESS)
        return TRegValue();
    value.data.resize(size);
    value.exists = true;
    return value;
}

// A REG_SZ value's text; "<missing>" or "<type N>" when it is absent or of another type.
inline std::string ReadRegText(HKEY root, const std::string& key, const std::string& name)
{
    const TRegValue value = ReadRegValue(root, key, name);
    if (!value.exists)
        return "<missing>";
    if (value.type != REG_SZ)
        return Format("<type %lu>", value.type);
    std::string text(value.data.begin(), value.data.end());
    return text.substr(0, text.find('\0'));
}

inline bool RegKeyExists(HKEY root, const std::string& key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Removes the key with everything below it; a missing key is fine.
inline void RemoveRegTree(HKEY root, const std::string& key)
{
    TRegistry registry;
    registry.SetRootKey(root);
    registry.DeleteKey("\\" + key);
}

inline bool DeleteRegValue(HKEY root, const std::string& key, const std::string& name)
{
    TRegistry registry;
    registry.SetRootKey(root);
    return registry.OpenKey("\\" + key, false) && registry.DeleteValue(name);
}

// A .lnk file as the shell reads it back.
struct TLinkContent {
    bool loaded = false;
    std::string target, arguments, icon, comment, workingDir;
    int iconIndex = -1;
    WORD hotKey = 0;
};

inline TLinkContent ReadLink(const std::string& path)
{
    TLinkContent content;
    TComScope com;
    TComPtr<IShellLinkA> link;
    TComPtr<IPersistFile> file;
    std::wstring widePath(path.begin(), path.end());
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid())) ||
        FAILED(file->Load(widePath.c_str(), STGM_READ)))
        return content;
    char buffer[1100];
    if (SUCCEEDED(link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH)))
        content.target = buffer;
    if (SUCCEEDED(link->GetArguments(buffer, sizeof buffer)))
        content.arguments = buffer;
    if (SUCCEEDED(link->GetIconLocation(buffer, sizeof buffer, &content.iconIndex)))
        content.icon = buffer;
    if (SUCCEEDED(link->GetDescription(buffer, sizeof buffer)))
        content.comment = buffer;
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, sizeof buffer)))
        content.workingDir = buffer;
    link->GetHotkey(&content.hotKey);
    content.loaded = true;
    return content;
}

// Removes the files, then the folders (given parents first), when the test ends.
struct TShellCleanup {
    std::vector<std::string> files, folders;
    ~TShellCleanup()
    {
        for (const std::string& file : files)
            DeleteFileA(file.c_str());
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            RemoveDirectoryA(folder->c_str());
    }
};

// Creates the key when needed and writes a REG_SZ value.
inline void SetRegText(HKEY root, const std::string& key, const std::string& name, const std::string& text)
{
    TRegistry registry;
    registry.SetRootKey(root);
    ASSERT_TRUE(registry.OpenKey("\\" + key, true)) << "cannot create " << key;
    ASSERT_TRUE(registry.WriteString(name, text)) << TakeError().Message;
}

// The text with its macros expanded; a failure fails the test.
inline std::string Expanded(const std::string& text)
{
    std::string expanded;
    EXPECT_TRUE(ExpandMacros(text, expanded)) << TakeError().Message;
    return expanded;
}

// Under Wine, a link saved in a shell folder starts the menu builder, which copies it into
// the host's desktop and menus. Processes started from here on leave it disabled; on
// Windows the variable means nothing.
inline void KeepLinksOffTheHostDesktop()
{
    static const bool done = [] {
        char buffer[1024];
        const DWORD length = GetEnvironmentVariableA("WINEDLLOVERRIDES", buffer, sizeof buffer);
        const std::string current = length > 0 && length < sizeof buffer ? std::string(buffer, length) + ";" : "";
        return SetEnvironmentVariableA("WINEDLLOVERRIDES", (current + "winemenubuilder.exe=d").c_str()) != FALSE;
    }();
    (void)done;
}

// Where the products' registrations look for the maker's uninstaller.
inline std::string InstalledUninstallerPath()
{
    return Expanded("<CommonFilesDir>\\Orvelt\\qxUninst.exe");
}

// Removes what installing the full example leaves: its folders, link folder, keys and log,
// the uninstaller it delivers included.
inline void RemoveFullDemoInstallation()
{
    RemoveTree(FolderPart(InstalledUninstallerPath()));
    RemoveTree(GetTempFolder() + "Full Demo");
    RemoveTree(GetTempFolder() + "Full Demo Scratch");
    RemoveTree(AppendPath(ShellFolderPath(CSIDL_PROGRAMS), "Full Demo"));
    TRegistry user;
    user.DeleteKey("\\Software\\Full Demo");
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    machine.DeleteKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Full Demo");
    RemoveFile("C:\\fulldemo-setup.log");
}

// A test around the full example's installation: its links kept off the host's desktop, and
// nothing of it before the test or after.
template <typename TBase = ::testing::Test>
class TFullDemoTest : public TBase {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        RemoveFullDemoInstallation();
    }
    void TearDown() override { RemoveFullDemoInstallation(); }
    static std::string Installed(const std::string& name) { return AppendPath(GetTempFolder() + "Full Demo", name); }
};
