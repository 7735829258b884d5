// Test helper: an in-process server's two registration entries. Each appends its name and a
// line break to the file "<this library's path>.calls"; while a file "<path>.fail" exists
// they answer E_FAIL instead of S_OK.
#include <windows.h>

#include <string>

namespace {

HMODULE self;

std::string OwnPath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
}

HRESULT Record(const std::string& call)
{
    const std::string base = OwnPath();
    HANDLE file = CreateFileA((base + ".calls").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    const std::string line = call + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return GetFileAttributesA((base + ".fail").c_str()) == INVALID_FILE_ATTRIBUTES ? S_OK : E_FAIL;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return Record("register");
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return Record("unregister");
}
