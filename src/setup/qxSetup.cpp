// The setup program's entry point: finds the package, runs the setup and, in silent mode,
// writes the log and sets the exit code.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "install/qxUtils.h"
#include "rtl/Errors.h"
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

// The package stream, or nothing when the module has no package.
std::unique_ptr<TResourceStream> OpenPackage(HMODULE module)
{
    try {
        return std::make_unique<TResourceStream>(module, "YB_STORAGE");
    } catch (const EOSError&) {
        return nullptr;
    }
}

// False when there is no package to run: the module named on the command line cannot be
// loaded or holds none. Nothing is shown then: whether the run is silent is not known yet.
bool RunSetup()
{
    auto extractor = TYBExtractor::Create<TYBExtractorSLComp>();
    if (!extractor->OpenPackageModule(FirstArgument()))
        return false;
    const auto package = OpenPackage(extractor->PackageModule);
    if (!package)
        return false;
    if (extractor->LoadPackage(*package) && extractor->Welcome())
        extractor->Execute();
    return true;
}

// The log goes to the root of drive C:; where that cannot be written, to the user's
// temporary folder, so that a run without the rights for C:\ still leaves its record.
void WriteSetupLog()
{
    const std::string path = LogFilePath();
    try {
        WriteFileText(path, SetupLog);
        return;
    } catch (const EError&) {
        // Not writable there: the temporary folder below takes it.
    }
    try {
        WriteFileText(AppendPath(GetTempFolder(), path.substr(3)), SetupLog);
    } catch (const EError&) {
        // Nowhere to write: the exit code still tells.
    }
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
    int exitCode = 0;
    try {
        if (!RunSetup())
            exitCode = 8;
    } catch (const ESilentAbort&) {
        // A hook's decision, or a problem that its step has logged already.
    } catch (const std::exception& error) {
        ReportRunError(error.what());
    }
    if (!SilentMode)
        return exitCode;
    if (MaxLogSeverity > 0)
        LogRunEnd(false);
    if (!SetupLog.empty())
        WriteSetupLog();
    return std::max<int>(exitCode, MaxLogSeverity);
}
