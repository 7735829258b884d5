// The setup program's entry point: reads the command line, finds the package, runs the setup
// and, in silent mode, writes the log and sets the exit code.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "install/NameRules.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/OSError.h"
#include "rtl/win/ProgramStart.h"
#include "rtl/win/ResourceStream.h"
#include "rtl/win/WideText.h"
#include "run/RunContext.h"
#include "setup/win/ybExtractSLComp.h"
#include "setup/win/ybSwitchesDlg.h"
#include "run/ybCommandLine.h"
#include "setup/ybStrings.h"
#include "setup/ybUtils.h"

namespace {

// "C:\" and the program's file name with the extension ".log".
std::string LogFilePath()
{
    std::string name = ModuleFileName(nullptr);
    name = name.substr(name.find_last_of("\\:") + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return "C:\\" + name + ".log";
}

// A drive's or a share's full path: the system loads what it names without searching.
bool IsFullPath(const std::string& path)
{
    return (path.size() > 2 && path[1] == ':' && path[2] == '\\') || path.compare(0, 2, "\\\\") == 0;
}

// The package stream, or nothing when the module has no package. path is the module's
// file as the command line names it (empty for the program itself); the stream reads from
// that file only when it is certainly the one the system loaded.
std::unique_ptr<TResourceStream> OpenPackage(HMODULE module, const std::string& path)
{
    auto stream = std::make_unique<TResourceStream>();
    if (stream->Open(module, "YB_STORAGE", IsFullPath(path) ? path : std::string()))
        return stream;
    DiscardError();  // told as a module without a package
    return nullptr;
}

// No package to run. A module named on the command line is what the person asked for (or
// text that was meant as a switch and taken as a module): the log says which argument and why,
// and a box says it too unless the run is silent. The program alone, holding no package, is
// the bare program before packing: it tells only by its exit code (and the log with /S).
void NoPackage(TRunContext& run, const std::string& module, const std::string& text)
{
    if (!run.SilentMode() && module.empty())
        return;
    if (!run.SilentMode())
        ShowMessageBox(nullptr, text, "Error", MB_ICONERROR | MB_SETFOREGROUND | MB_OK);
    run.AppendLogEntry(8, "Initialization Code 258", text);
}

// Done only for a run that installed the product: every other run, declined or failed,
// exits with 8.
TStatus RunSetup(TRunContext& run)
{
    auto extractor = TYBExtractor::Create<TYBExtractorSLComp>(run);
    const std::string& module = run.Switches().ModulePath;
    if (!extractor->OpenPackageModule(module)) {
        const DWORD error = GetLastError();
        NoPackage(run, module, WithCause("Cannot load the package module \"" + module + "\" named on the command line",
                                         OSErrorCause(error)));
        return TStatus::Declined();
    }
    const auto package = OpenPackage(extractor->PackageModule(), module);
    if (!package) {
        NoPackage(run, module, module.empty() ? "This program holds no package"
                                              : "The module \"" + module + "\" named on the command line holds no package");
        return TStatus::Declined();
    }
    YB_TRY(extractor->LoadPackage(*package));
    YB_TRY(extractor->CheckMessageTable());
    YB_TRY(extractor->Welcome());
    return extractor->Execute();
}

// A log file named on the command line, as a full path: its folder is created when missing.
TStatus WriteLogFile(const std::string& path, const std::string& log)
{
    const std::string folder = FolderPart(path);
    if (!folder.empty())
        YB_TRY(MakeFolders(folder, "folder"));
    return WriteFileText(path, TextFileBytes(log));
}

std::string FullPath(const std::string& path)
{
    const TWideText wide(path);
    const std::string full =
        QueryWideText([&wide](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide, size, buffer, nullptr); });
    return full.empty() ? path : full;
}

// The log goes where /LOG= says, or else to the root of drive C:. Where that name is refused
// or cannot be written, the log goes to the user's temporary folder (under the program's own
// log name when the given name was refused), with an entry that says why, so that a run
// without the rights for it, or with a mistyped name, still leaves its record.
void WriteSetupLog(TRunContext& run)
{
    const TSetupSwitches& switches = run.Switches();
    const std::string path = switches.HasLogFile ? FullPath(switches.LogFile) : LogFilePath();
    std::string fallbackName = FileNamePart(path);
    std::string why;
    if (const std::string refusal = FilePathRefusal(path); !refusal.empty()) {
        fallbackName = FileNamePart(LogFilePath());
        why = "The log file \"" + path + "\" is refused: " + refusal;
    } else if (WriteLogFile(path, run.SetupLog())) {
        return;
    } else {
        why = TakeError().Message;
    }
    const std::string fallback = AppendPath(GetTempFolder(), fallbackName);
    run.AppendLogEntry(0, kCommandLineTitle, why + ". The log is written to \"" + fallback + "\" instead.");
    if (!WriteFileText(fallback, TextFileBytes(run.SetupLog())))
        DiscardError();  // nowhere to write: the exit code still tells
}

// What the program cannot go on from (memory exhausted) is told like any error no step
// handled, and the run ends with the exit code of a failed one.
void EndOnFatalError(const char* text, void* context)
{
    TRunContext& run = *static_cast<TRunContext*>(context);
    run.ReportRunError(text);
    if (run.SilentMode())
        WriteSetupLog(run);
    ExitProcess(8);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RestrictDllSearch();
    TRunContext run(ParseCommandLine(Narrow(GetCommandLineW())));
    if (run.Switches().ShowHelp) {
        if (ShowSwitchesHelp())
            return 0;
        run.ReportRunError(TakeError().Message);
        return 8;
    }
    SetFatalErrorHandler(EndOnFatalError, &run);
    const TStatus outcome = RunSetup(run);
    if (outcome.Failed()) {
        // The silent abort is a hook's decision, or a problem that its step has logged already.
        const TError error = TakeError();
        if (!error.Is(TErrorKind::SilentAbort))
            run.ReportRunError(error.Message);
    }
    const bool installed = static_cast<bool>(outcome);
    if (run.SilentMode() && !installed)
        run.LogRunEnd(false);
    // A dialog run logs only what it could not show or what nobody waits for (a module it
    // could not take, a self-copy that failed): its log is written when it holds anything.
    if (!run.SetupLog().empty())
        WriteSetupLog(run);
    return installed ? std::max<int>(0, run.MaxLogSeverity()) : 8;
}
