// The uninstaller's entry point: qxUninst.exe [/silent] INFOFILE. Reads the information file
// a setup wrote, asks (unless silent), removes what the file lists and it allows, then shows
// what could not be removed, or logs it: beside the information file once its registration
// vouched for it, else in the temporary folder.
#include <windows.h>

#include <string>

#include "crypto/Sha256.h"
#include "dialogs/win/ybDialogs.h"
#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/MessagePump.h"
#include "rtl/win/ProgramStart.h"
#include "rtl/win/WideText.h"
#include "run/RunContext.h"
#include "uninst/qxUninstCmdLine.h"
#include "uninst/qxUninstTexts.h"
#include "uninst/win/qxUninstRun.h"

namespace {

std::string FullPath(const std::string& path)
{
    const TWideText widePath(path);
    const std::string full = QueryWideText(
        [&widePath](wchar_t* buffer, DWORD size) { return GetFullPathNameW(widePath, size, buffer, nullptr); });
    return full.empty() ? path : full;
}

// One run of the uninstaller.
struct TUninstRun {
    TUninstSwitches Switches;
    TRunLog Log;
    // The full path of the information file once its registration vouched for it: the
    // program runs elevated and writes nothing where an argument points before that.
    std::string VouchedInfoPath;
    // Set once the plan removes the folder of the information file: the log would keep it.
    bool LogInTempFolder = false;
};

// Whether a log may be written at path: nothing is there, or a file (no folder, no link) that
// starts as the program's logs start. Any other file is kept.
bool LogMayReplace(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    TFileStream file;
    char head[32];
    if (!file.Open(path, TFileMode::OpenRead, TFileShare::DenyNone)) {
        DiscardError();  // unreadable: not known to be a log, so it stays
        return false;
    }
    const TResult<int32_t> read = file.Read(head, static_cast<int32_t>(sizeof head));
    if (!read) {
        DiscardError();
        return false;
    }
    return TRunLog::StartsAsLog(std::string(head, static_cast<size_t>(*read)));
}

// Writes the log at path, or under a numbered name beside it where path holds a file that is
// no log; false where it cannot be written there.
bool WriteLogAt(const std::string& path, const std::string& bytes)
{
    const int kNames = 100;
    for (int number = 1; number <= kNames; ++number) {
        const std::string candidate = number == 1 ? path : NumberedLogPath(path, number);
        if (!LogMayReplace(candidate))
            continue;
        if (WriteFileText(candidate, bytes))
            return true;
        DiscardError();  // not writable there: the caller tries its next place
        return false;
    }
    return false;
}

// Beside the vouched information file while its folder stays; in the temporary folder where
// the removal takes that folder (or took it already), and under the uninstaller's own name
// where no registration vouched for the file named.
void WriteUninstLog(const TUninstRun& run)
{
    const std::string log = TextFileBytes(run.Log.Text());
    if (run.VouchedInfoPath.empty()) {
        WriteLogAt(AppendPath(GetTempFolder(), FileNamePart(UninstLogPath(ModuleFileName(nullptr)))), log);
        return;
    }
    const std::string path = UninstLogPath(run.VouchedInfoPath);
    if (!run.LogInTempFolder && FolderExists(FolderPart(path)) && WriteLogAt(path, log))
        return;
    // Nowhere to write either: the exit code still tells.
    WriteLogAt(AppendPath(GetTempFolder(), FileNamePart(path)), log);
}

// The removal under a progress dialog, which pumps the window's messages between the steps.
// Where the dialog cannot be shown the removal still runs, without it.
TStatus RunWithProgress(TUninstRun& run, const TUninstPlan& plan, const TSystemFolders& folders,
                        const TUninstInfo& info, const std::string& name, TUninstOutcome& outcome)
{
    bool ran = false;
    TProgressDlg dialog(nullptr, kUninstTitle, RemovingText(name), std::string(), [&](TProgressDlg& shown) {
        ran = true;
        int shownPercent = -1;
        outcome = RunUninstall(plan, folders, info.UnreadLines, run.Log, [&](size_t done, size_t total) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != shownPercent) {
                shown.SetPosition(percent);
                shownPercent = percent;
            }
            PumpMessages();
        });
        shown.CloseProgress(true);
        return TStatus::Success();
    });
    if (dialog.ShowModal().Failed())
        return TStatus::Failure();
    if (!ran)
        outcome = RunUninstall(plan, folders, info.UnreadLines, run.Log, nullptr);
    return TStatus::Success();
}

void ShowMessage(const std::string& text, UINT icon)
{
    ShowMessageBox(nullptr, text, kUninstTitle, icon | MB_OK | MB_SETFOREGROUND);
}

// The information file is read whole and closed again before anything is removed: it is
// removed itself at the end. hash is the SHA-256 of exactly the bytes parsed.
TStatus ReadInfoFile(const std::string& path, TUninstInfo& info, std::string& hash)
{
    // Nobody changes the file while it is read.
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    TSha256Reader hashed(file);
    YB_TRY(ReadUninstInfo(hashed, info, FromCodePage));
    hash = hashed.FinishHex();
    return TStatus::Success();
}

// A refusal, or an error that no step handled: in the log of a silent run, in a box
// otherwise.
void Refuse(TUninstRun& run, const std::string& text)
{
    if (run.Switches.Silent)
        run.Log.AppendLogEntry(8, "Uninstall Error", text);
    else
        ShowMessage(text, MB_ICONERROR);
}

// The information file lay in a folder of the product that the run was allowed to remove.
bool RemovedFolderOf(const TUninstPlan& plan, const TUninstOutcome& outcome, const std::string& infoPath)
{
    for (const std::string& folder : plan.RecordedFolders) {
        bool refused = false;
        for (const std::string& path : outcome.Refused)
            refused = refused || SameText(path, folder);
        if (!refused && IsAtOrBelow(infoPath, folder))
            return true;
    }
    return false;
}

// Everything after a usable command line. exitCode is set where the run comes to its end;
// a failure is left to the top level to report.
TStatus Uninstall(TUninstRun& run, int& exitCode)
{
    const TUninstSwitches& switches = run.Switches;
    const std::string infoPath = FullPath(switches.InfoPath);
    TUninstInfo info;
    std::string hash;
    exitCode = 8;
    if (!ReadInfoFile(infoPath, info, hash)) {
        const TError error = TakeError();
        Refuse(run, WithCause("Cannot uninstall with \"" + infoPath + "\"", error.Message));
        return TStatus::Success();
    }
    // The file is judged whole before anything goes: one that no registration vouches for
    // removes nothing at all.
    const std::string refusal = RegistrationRefusal(infoPath, info.ProgramName, hash);
    if (!refusal.empty()) {
        Refuse(run, WithCause("Cannot uninstall with \"" + infoPath + "\": nothing is removed", refusal));
        return TStatus::Success();
    }
    run.VouchedInfoPath = infoPath;
    const std::string name = info.ProgramName.empty() ? FileNamePart(infoPath) : info.ProgramName;
    if (!switches.Silent &&
        ShowMessageBox(nullptr, ConfirmRemovalText(name), kUninstTitle,
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND) != IDYES) {
        exitCode = 0;
        return TStatus::Success();
    }
    TSystemFolders folders;
    YB_TRY(MachineFolders(folders));
    const TUninstPlan plan = PlanUninstall(info, infoPath, folders);
    TUninstOutcome outcome;
    if (switches.Silent)
        outcome = RunUninstall(plan, folders, info.UnreadLines, run.Log, nullptr);
    else
        YB_TRY(RunWithProgress(run, plan, folders, info, name, outcome));
    run.LogInTempFolder = outcome.Finished && RemovedFolderOf(plan, outcome, infoPath);
    const bool complete = outcome.NotRemoved.empty();
    if (switches.Silent)
        run.Log.AppendLogEntry(complete ? 0 : 8, "Uninstall Message", RunEndText(complete));
    else
        ShowMessage(ClosingText(name, outcome.NotRemoved, outcome.Kept, outcome.Finished),
                    complete ? MB_ICONINFORMATION : MB_ICONWARNING);
    exitCode = complete ? 0 : 8;
    return TStatus::Success();
}

void WriteLogOfSilentRun(const TUninstRun& run)
{
    if (run.Switches.Silent && !run.Log.Text().empty())
        WriteUninstLog(run);
}

// Memory that cannot be had (or a fault of the program) ends the run as any unhandled error
// does: told, logged, exit code 8. Telling it may run out of memory again: that ends at once.
void EndWithFatalError(const char* text, void* context)
{
    static bool ending = false;
    if (!ending) {
        ending = true;
        TUninstRun& run = *static_cast<TUninstRun*>(context);
        Refuse(run, text);
        WriteLogOfSilentRun(run);
    }
    ExitProcess(8);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RestrictDllSearch();
    TUninstRun run;
    run.Switches = ParseUninstCommandLine(Narrow(GetCommandLineW()));
    if (!run.Switches.Error.empty()) {
        Refuse(run, run.Switches.Error + "\r\n\r\n" + kUninstUsage);
        WriteLogOfSilentRun(run);
        return 8;
    }
    SetFatalErrorHandler(EndWithFatalError, &run);
    int exitCode = 8;
    if (!Uninstall(run, exitCode))
        Refuse(run, TakeError().Message);
    WriteLogOfSilentRun(run);
    return exitCode;
}
