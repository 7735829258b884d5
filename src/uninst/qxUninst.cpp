// The uninstaller's entry point: qxUninst.exe [/silent] INFOFILE. Reads the information file
// a setup wrote, asks (unless silent), removes what the file lists and it allows, then shows
// what could not be removed, or logs it beside the information file.
#include <windows.h>

#include <string>

#include "dialogs/win/ybDialogs.h"
#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "setup/ybUtils.h"
#include "uninst/qxUninstCmdLine.h"
#include "uninst/qxUninstTexts.h"
#include "uninst/win/qxUninstRun.h"

namespace {

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}

// Beside the information file while its folder is there; in the temporary folder once the
// removal took that folder too.
void WriteUninstLog(const std::string& infoPath)
{
    const std::string path = UninstLogPath(infoPath);
    try {
        if (FolderExists(FolderPart(path))) {
            WriteFileText(path, SetupLog);
            return;
        }
    } catch (const EError&) {
        // Not writable there: the temporary folder takes it.
    }
    try {
        WriteFileText(AppendPath(GetTempFolder(), FileNamePart(path)), SetupLog);
    } catch (const EError&) {
        // Nowhere to write: the exit code still tells.
    }
}

// The removal under a progress dialog, which pumps the window's messages between the steps.
// Where the dialog cannot be shown the removal still runs, without it.
TUninstOutcome RunWithProgress(const TUninstPlan& plan, const TUninstInfo& info, const std::string& name)
{
    TUninstOutcome outcome;
    bool ran = false;
    TProgressDlg dialog(nullptr, kUninstTitle, RemovingText(name), std::string(), [&](TProgressDlg& shown) {
        ran = true;
        int shownPercent = -1;
        outcome = RunUninstall(plan, info.UnreadLines, [&](size_t done, size_t total) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != shownPercent) {
                shown.SetPosition(percent);
                shownPercent = percent;
            }
            PumpMessages();
        });
        shown.CloseProgress(true);
    });
    dialog.ShowModal();
    return ran ? outcome : RunUninstall(plan, info.UnreadLines, nullptr);
}

void ShowMessage(const std::string& text, UINT icon)
{
    MessageBoxA(nullptr, text.c_str(), kUninstTitle, icon | MB_OK | MB_SETFOREGROUND);
}

// Everything after a usable command line; the exit code.
int Uninstall(const TUninstSwitches& switches)
{
    const std::string infoPath = FullPath(switches.InfoPath);
    TUninstInfo info;
    try {
        // Nobody changes the file while it is read.
        TFileStream file(infoPath, TFileMode::OpenRead, TFileShare::DenyWrite);
        info = ReadUninstInfo(file);
    } catch (const EError& error) {
        const std::string text = WithCause("Cannot uninstall with \"" + infoPath + "\"", error.Message());
        if (switches.Silent)
            AppendLogEntry(8, "Uninstall Error", text);
        else
            ShowMessage(text, MB_ICONERROR);
        return 8;
    }
    const std::string name = info.ProgramName.empty() ? FileNamePart(infoPath) : info.ProgramName;
    if (!switches.Silent &&
        MessageBoxA(nullptr, ConfirmRemovalText(name).c_str(), kUninstTitle,
                    MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND) != IDYES)
        return 0;
    const TUninstPlan plan = PlanUninstall(info, infoPath, MachineFolders());
    const TUninstOutcome outcome =
        switches.Silent ? RunUninstall(plan, info.UnreadLines, nullptr) : RunWithProgress(plan, info, name);
    const bool complete = outcome.NotRemoved.empty();
    if (switches.Silent)
        AppendLogEntry(complete ? 0 : 8, "Uninstall Message", RunEndText(complete));
    else
        ShowMessage(ClosingText(name, outcome.NotRemoved, outcome.Kept), complete ? MB_ICONINFORMATION : MB_ICONWARNING);
    return complete ? 0 : 8;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RestrictDllSearch();
    const TUninstSwitches switches = ParseUninstCommandLine(GetCommandLineA());
    if (!switches.Error.empty()) {
        // Silent without a file: no log place and nobody to tell; the exit code says it.
        if (!switches.Silent)
            ShowMessage(switches.Error + "\r\n\r\n" + kUninstUsage, MB_ICONERROR);
        return 8;
    }
    int exitCode = 8;
    try {
        exitCode = Uninstall(switches);
    } catch (const std::exception& error) {
        if (switches.Silent)
            AppendLogEntry(8, "Uninstall Error", error.what());
        else
            ShowMessage(error.what(), MB_ICONERROR);
    }
    if (switches.Silent && !SetupLog.empty())
        WriteUninstLog(FullPath(switches.InfoPath));
    return exitCode;
}
