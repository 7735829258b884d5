#include "rtl/win/ProgramStart.h"

#include <windows.h>

// A DLL planted next to a downloaded setup.exe must not be loaded by name.
void RestrictDllSearch()
{
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (restrict)
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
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
