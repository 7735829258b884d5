#include "support/WinTestSupport.h"

std::string TestProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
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

#include "rtl/win/OSError.h"

std::string SetupProgramPath()
{
    const std::string tests = TestProgramFolder();
    return tests.substr(0, tests.find_last_of('\\')) + "\\setup.exe";
}

void EmbedPackage(const std::string& path, const std::vector<uint8_t>& package)
{
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    if (!update)
        RaiseLastOSError("BeginUpdateResource " + path);
    if (!UpdateResourceA(update, MAKEINTRESOURCEA(10), "YB_STORAGE", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<uint8_t*>(package.data()), static_cast<DWORD>(package.size()))) {
        const DWORD error = GetLastError();
        EndUpdateResourceA(update, TRUE);
        RaiseOSError("UpdateResource " + path, error);
    }
    if (!EndUpdateResourceA(update, FALSE))
        RaiseLastOSError("EndUpdateResource " + path);
}

int RunAndWait(const std::string& program, const std::string& arguments, DWORD timeoutMs)
{
    std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
