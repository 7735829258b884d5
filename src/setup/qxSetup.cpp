// The setup program's entry point: finds the package, runs the setup and, in silent mode,
// writes the log and sets the exit code.
#include <windows.h>

#include <memory>
#include <string>

#include "install/qxUtils.h"
#include "rtl/FileStream.h"
#include "rtl/win/ResourceStream.h"
#include "setup/win/ybExtractSLComp.h"
#include "setup/ybUtils.h"

namespace {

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

// The first command-line argument, unquoted; empty when there is none.
std::string FirstArgument()
{
    const char* line = GetCommandLineA();
    // Skip the program's own name, quoted or not.
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    std::string argument;
    if (*line == '"') {
        ++line;
        while (*line && *line != '"')
            argument += *line++;
    } else {
        while (*line && *line != ' ' && *line != '\t')
            argument += *line++;
    }
    return argument;
}

// "C:\" and the program's file name with the extension ".log".
std::string LogFilePath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length < MAX_PATH ? length : 0);
    name = name.substr(name.find_last_of("\\:") + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return "C:\\" + name + ".log";
}

void RunSetup()
{
    auto extractor = TYBExtractor::Create<TYBExtractorSLComp>();
    if (!extractor->OpenPackageModule(FirstArgument()))
        return;
    TResourceStream package(extractor->PackageModule, "YB_STORAGE");
    if (extractor->LoadPackage(package) && extractor->Welcome())
        extractor->Execute();
}

}  // namespace

// Every error ends in the top-level handler, so an uncaught one cannot happen; the library's
// own handler would bring its name demangler (some 45 KB) into the download.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    ExitProcess(3);
}
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RestrictDllSearch();
    try {
        RunSetup();
    } catch (...) {
        // Every error has been shown or logged by the step that met it.
    }
    if (!SilentMode)
        return 0;
    if (!SetupLog.empty()) {
        try {
            WriteFileText(LogFilePath(), SetupLog);
        } catch (...) {
            // Without a writable C:\ the log is lost; the exit code still tells.
        }
    }
    return MaxLogSeverity;
}
