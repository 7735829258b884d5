/*
 * Lets tests work with real programs and dialogs on Windows: it finds this process's windows and
 * reads their texts, locates the build's programs, runs them, and looks at what they leave in
 * files, resources and the registry. Paths to the build's products are derived from the running
 * test program's folder, one level below the build folder. The window callbacks get their state as
 * a pointer in LPARAM, which stays valid because the enumeration returns before the caller's
 * variable goes.
 */
#include "support/WinTestSupport.h"

#include "support/TestSupport.h"

std::string TestProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // The last backslash is dropped too: C:\b\win64\tests\t.exe gives C:\b\win64\tests.
    return folder.substr(0, folder.find_last_of('\\'));
}

namespace {

struct TSearch {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<TSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The text is asked for last, so only visible windows of this process are queried for it.
    // FALSE then ends the enumeration at the first match.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && WindowText(window) == search->caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectText(HWND window, LPARAM parameter)
{
    auto* texts = reinterpret_cast<std::string*>(parameter);
    *texts += WindowText(window) + "\n";
    return TRUE;
}

}  // namespace

HWND WaitForOwnWindow(const std::string& caption, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    TSearch search{caption};
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. With a timeout of 0 no search is made.
    while (GetTickCount() - start < timeoutMs) {
        EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(20);
    }
    return nullptr;
}

std::string WindowText(HWND window)
{
    char text[4096];
    const int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string ChildTexts(HWND window)
{
    std::string texts;
    EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

#include <filesystem>
#include <stdexcept>

#include "Embed.h"
#include "Robot.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

std::string SetupProgramPath()
{
    const std::string tests = TestProgramFolder();
    return tests.substr(0, tests.find_last_of('\\')) + "\\setup.exe";
}

std::string OtherBuildFolder()
{
    const std::string tests = TestProgramFolder();
    const std::string build = tests.substr(0, tests.find_last_of('\\'));
    const std::string parent = build.substr(0, build.find_last_of('\\') + 1);
    const std::string name = build.substr(parent.size());
    return name == "win64" ? parent + "win32" : name == "win32" ? parent + "win64" : std::string();
}

void RemoveTree(const std::string& folder)
{
    std::error_code ignored;
    // Windows refuses to delete read-only files, so the attributes are reset before the removal.
    // For a missing folder the error goes into ignored and the loop has no entries.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(folder, ignored);
}

std::string UninstallerProgramPath()
{
    const std::string tests = TestProgramFolder();
    return tests.substr(0, tests.find_last_of('\\')) + "\\qxUninst.exe";
}

std::string UninstallerStoragePath()
{
    const std::string tests = TestProgramFolder();
    return tests.substr(0, tests.find_last_of('\\')) + "\\qxUninst.stg";
}

void PutUninstallerStorageBeside(const std::string& program)
{
    const std::string storage = program.substr(0, program.find_last_of('\\')) + "\\qxUninst.stg";
    if (!CopyFileA(UninstallerStoragePath().c_str(), storage.c_str(), FALSE))
        throw std::runtime_error("Cannot copy \"" + UninstallerStoragePath() + "\" to \"" + storage + "\"");
}

void EmbedPackage(const std::string& path, const std::vector<uint8_t>& package)
{
    AddResources(path, {{"YB_STORAGE", package}});
}

std::string VersionString(const std::string& path, const std::string& name)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> info(size);
    char* value = nullptr;
    UINT length = 0;
    // The size is tested first, so a file without version information ends here. On success value
    // points into info, and the return copies the text out before info goes.
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueA(info.data(), ("\\StringFileInfo\\040904E4\\" + name).c_str(),
                        reinterpret_cast<void**>(&value), &length) ||
        !value)
        return std::string();
    return value;
}

bool HasProgramIcons(const std::string& path)
{
    // Loaded as data, the module runs no code, and one built for another architecture can be
    // opened too.
    TModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
        return false;
    for (const char* icon : {"MAINICON", "PSWICON", "INET_SETUP_ICON", "ITEM_ICON"})
        if (!FindResourceA(module.Get(), icon, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */))
            return false;
    return true;
}

int RunAndWait(const std::string& program, const std::string& arguments, DWORD timeoutMs)
{
    // The quotes keep a program path with blanks whole; the arguments go in as given, so the
    // caller quotes those that need it.
    return RunCommandAndWait("\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments), timeoutMs);
}

std::string TakePendingRenames()
{
    HKEY key;
    // Deleting the value needs KEY_SET_VALUE; when the key cannot be opened with it, the list
    // stays as it is and the result is empty.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return std::string();
    std::vector<char> pending(65536);
    DWORD size = static_cast<DWORD>(pending.size());
    const bool read = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(pending.data()), &size) == ERROR_SUCCESS;
    RegDeleteValueA(key, "PendingFileRenameOperations");
    RegCloseKey(key);
    // The list has NULs between its strings, so the length must come from size.
    return read ? std::string(pending.data(), size) : std::string();
}

std::string PendingRename(const std::string& source, const std::string& target)
{
    // The NUL that ends source is built as a string of length 1, because appending the literal
    // "\0" would add nothing. The "!" marks that an existing target is to be replaced.
    return source + std::string(1, '\0') + "!\\??\\" + target;
}

std::string SourceFile(const std::string& relative)
{
    std::string path = "Z:" YB_SOURCE_DIR "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string StringValue(const TRegistry& registry, const std::string& name)
{
    std::string text;
    EXPECT_TRUE(Ok(registry.ReadString(name, text))) << name;
    return text;
}

int32_t IntegerValue(const TRegistry& registry, const std::string& name)
{
    int32_t value = 0;
    EXPECT_TRUE(Ok(registry.ReadInteger(name, value))) << name;
    return value;
}

bool OnDisk(const std::string& path)
{
    // UTF-16 never needs more units than UTF-8 has bytes, so the buffer is large enough. An empty
    // path, or bytes that are not UTF-8, convert to length 0 and count as not there.
    std::wstring wide(path.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                           &wide[0], static_cast<int>(wide.size()));
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEnvironment::TEnvironment(const std::string& name, const std::string& value) : name_(name)
{
    SetEnvironmentVariableW(Wide(name_), Wide(value));
}

// Removes the variable and does not bring back an earlier value, so scopes for the same name must
// not be nested.
TEnvironment::~TEnvironment() { SetEnvironmentVariableW(Wide(name_), nullptr); }
