// A hook DLL that exports nothing: the setup program loads it and runs as without one.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
