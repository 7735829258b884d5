// The helpers of the setup steps that talk to the window system.
#include "setup/ybUtils.h"

#include <windows.h>

void ReportRunError(const std::string& text)
{
    if (SilentMode)
        AppendLogEntry(8, "Setup Error", text);
    else
        MessageBoxA(nullptr, text.c_str(), "Error", MB_ICONERROR | MB_SETFOREGROUND | MB_OK);
}

void PumpMessages()
{
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void WaitWithPump(int32_t milliseconds, void (*callback)())
{
    // A wait on our own process never completes early, so each slice lasts its full 50 ms.
    HANDLE self = GetCurrentProcess();
    for (int32_t slices = milliseconds > 0 ? (milliseconds + 49) / 50 : 0; slices > 0; --slices) {
        WaitForSingleObject(self, 50);
        if (callback)
            callback();
    }
}

// DLLs are looked up in the system folder only, never beside the program or in the current
// folder, so that a DLL planted next to a downloaded setup.exe is not loaded by name.
void RestrictDllSearch()
{
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (restrict)
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryA("");
}

// Every error of the programs ends in their top-level handlers, so an uncaught one cannot
// happen; the library's own handler would bring its name demangler (some 45 KB) into each
// program. Defined here, beside what every program calls first, so that each one links it.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    ExitProcess(3);
}
}  // namespace __gnu_cxx
