/*
 * Helpers around the Windows API: macro expansion, message boxes, window placement, running
 * programs and replacing files in use. Replacement runs in stages: PrepareLockedFile removes the
 * old file or diverts the new one to a temporary name, noting source and target in two parallel
 * lists, and ReplaceAtReboot turns these pairs into renames for the next start. MoveOverTarget is
 * the direct route, which tries the replacement at once and asks a callback when the target is
 * held.
 */
#include "install/win/qxWinUtils.h"

#include <algorithm>
#include <utility>

#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/Handles.h"
#include "rtl/win/LocalTime.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

const char* const kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// The macros in the order they are looked for.
const char* const kMacros[] = {"<ProgramFilesDir>", "<CommonFilesDir>", "<WindowsDir>",
                               "<SystemDir>",       "<TempDir>",        "<ThisDir>"};

// A registry value could hold a macro again; expansion stops after this many passes
// instead of running forever.
constexpr int kMaxMacroPasses = 64;

// The case numbers are positions in kMacros, so the two must be reordered together. Only the two
// registry values can return a failure.
TStatus MacroValue(int index, std::string& value)
{
    switch (index) {
    case 0: return ReadCurrentVersionValue("ProgramFilesDir", value);
    case 1: return ReadCurrentVersionValue("CommonFilesDir", value);
    case 2: value = WindowsFolder(); break;
    case 3: value = SystemFolder(); break;
    case 4: value = SystemTempFolder(); break;
    default: value = FolderPart(ModuleFileName(nullptr)); break;
    }
    return TStatus::Success();
}

std::string LocaleText(LCTYPE type, const char* fallback)
{
    wchar_t buffer[16];
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16);
    // The returned length counts the closing zero: "." gives 2 and one character is kept, while 0
    // (failure) and 1 (empty text) select the fallback.
    return length > 1 ? Narrow(buffer, length - 1) : std::string(fallback);
}

// The folder of path including its final backslash (C:\Dir\file -> C:\Dir\).
std::string FolderWithBackslash(const std::string& path)
{
    // A colon ends the folder too, so "C:file" gives "C:"; a bare name gives an empty string.
    const size_t last = path.find_last_of("\\:");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string CurrentFolder()
{
    return QueryText([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

}  // namespace

std::string WindowsFolder()
{
    return QueryText([](wchar_t* buffer, DWORD size) -> DWORD { return GetWindowsDirectoryW(buffer, size); });
}

std::string SystemFolder()
{
    return QueryText([](wchar_t* buffer, DWORD size) -> DWORD { return GetSystemDirectoryW(buffer, size); });
}

TStatus ReadCurrentVersionValue(const std::string& name, std::string& value)
{
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kCurrentVersionKey))
        return Raise(Format("Cannot access system registry infromation in:\\n%s\\n\\nPlease make sure that you "
                            "have a proper access rights to the system.",
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion"));
    YB_TRY(registry.ReadString(name, value));
    registry.CloseKey();
    return TStatus::Success();
}

// Each pass replaces one macro, the first in kMacros order that occurs anywhere in the text, then
// looks again because the value may bring in another. The work is done on a copy and expanded is
// assigned only at the end, so it keeps its content on failure and may be the same string as text.
TStatus ExpandMacros(const std::string& text, std::string& expanded)
{
    std::string result = text;
    for (int pass = 0; pass < kMaxMacroPasses; ++pass) {
        int found = -1;
        for (int i = 0; i < 6 && found < 0; ++i)
            if (result.find(kMacros[i]) != std::string::npos)
                found = i;
        if (found < 0)
            break;
        std::string value;
        YB_TRY(MacroValue(found, value));
        // A folder value may end in a backslash: "<ThisDir>\a.ini" with "C:\" becomes "C:\\a.ini"
        // and then "C:\a.ini". Text without a macro does not get here, so its double backslashes
        // stay.
        result = ReplaceAll(ReplaceAll(result, kMacros[found], value), "\\\\", "\\");
        if (result.find('<') == std::string::npos)
            break;
    }
    expanded = std::move(result);
    return TStatus::Success();
}

std::string SizeText(int32_t bytes)
{
    return SizeTextWith(bytes, LocaleText(LOCALE_SDECIMAL, "."), LocaleText(LOCALE_STHOUSAND, ","));
}

bool AskYesNo(HWND owner, const std::string& text)
{
    return ShowMessageBox(owner, text, "Confirmation", MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void ShowErrorBox(HWND owner, const std::string& text)
{
    MessageBeep(MB_ICONERROR);
    ShowMessageBox(owner, text, "Error", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

void SetWindowTextOf(HWND window, const std::string& text)
{
    SetWindowTextW(window, Wide(text));
}

// Centres window over reference, or on the screen without one, then keeps it on the screen. With a
// screen width of 1000, a window 400 wide over a reference from 900 to 1100 starts at 900 + (200 -
// 400) / 2 = 800, would end at 1200 and is moved to 600. The lower limit of zero is applied last,
// so a window larger than the screen shows its top left corner.
void CenterWindow(HWND reference, HWND window)
{
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT area = {0, 0, screenWidth, screenHeight};
    if (reference)
        GetWindowRect(reference, &area);
    RECT own;
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    if (left + width > screenWidth)
        left = screenWidth - width;
    if (top + height > screenHeight)
        top = screenHeight - height;
    SetWindowPos(window, nullptr, left < 0 ? 0 : left, top < 0 ? 0 : top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string ShortPathName(const std::string& path)
{
    wchar_t buffer[512];
    const DWORD length = GetShortPathNameW(Wide(path), buffer, 512);
    // Zero means failure, for instance a path that does not exist; 512 or more means the buffer
    // was too small. Both give back the path as it came.
    return length > 0 && length < 512 ? Narrow(buffer, static_cast<int>(length)) : path;
}

// The working folder falls back in steps: the one given, the program's, the one found in the
// parameters, and the current folder when the choice does not exist. Nothing is put between
// program and parameters here, so a separating blank has to come from QuoteCommandArg or the
// parameters.
TCommandLine BuildCommandLine(const std::string& program, const std::string& parameters,
                              const std::string& workingFolder)
{
    TCommandLine result;
    result.workingFolder = workingFolder;
    if (result.workingFolder.empty())
        result.workingFolder = FolderPart(program);
    if (result.workingFolder.empty())
        result.workingFolder = FolderPart(parameters);
    if (!FolderExists(result.workingFolder))
        result.workingFolder = CurrentFolder();
    if (!parameters.empty())
        result.commandLine = QuoteCommandArg(program) + parameters;
    else if (!program.empty())
        result.commandLine = QuoteCommandArg(program);
    return result;
}

// Starts the program and polls until it has ended. The result is its exit code, or -1 when it
// could not be started; since TerminateProcess is given 0, an aborted program normally reports 0
// like a successful one.
int32_t RunProgram(const std::string& program, const std::string& parameters, uint16_t showCommand,
                   bool highPriority, const TAbortCheck& abortCheck)
{
    TCommandLine command = BuildCommandLine(program, parameters, std::string());
    // A command taken whole from the parameters starts with a blank; not every system
    // finds the program behind it.
    command.commandLine.erase(0, command.commandLine.find_first_not_of(' '));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = showCommand;
    PROCESS_INFORMATION info = {};
    if (!StartProcess(command, true, highPriority ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS, startup, info))
        return -1;
    TKernelHandle process(info.hProcess);
    CloseHandle(info.hThread);
    WaitForInputIdle(process.Get(), 2000);
    DWORD exitCode = static_cast<DWORD>(-1);
    while (GetExitCodeProcess(process.Get(), &exitCode) && exitCode == STILL_ACTIVE) {
        WaitForSingleObject(process.Get(), 100);
        if (abortCheck && abortCheck())
            TerminateProcess(process.Get(), 0);
    }
    return static_cast<int32_t>(exitCode);
}

bool StartProcess(const TCommandLine& command, bool inheritHandles, DWORD creationFlags, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& process)
{
    // The call may write into the command line it is given: it gets a converted copy that
    // nothing else reads, and that keeps the call's error when it goes.
    TWideText line(command.commandLine);
    const TWideText folder(command.workingFolder);
    // Without an application name the system takes the program from the start of the command line,
    // so a path with blanks has to be quoted there. An empty folder is passed as null and the new
    // process inherits the current one. On success the caller owns both handles in process.
    return CreateProcessW(nullptr, const_cast<wchar_t*>(line.Get()), nullptr, nullptr, inheritHandles, creationFlags,
                          nullptr, folder.Length() > 0 ? folder.Get() : nullptr, &startup, &process) != FALSE;
}

bool SetFileTimes(const std::string& path, TDateTime creation, TDateTime lastAccess, TDateTime lastWrite)
{
    FILETIME times[3];
    const TDateTime values[3] = {creation, lastAccess, lastWrite};
    const FILETIME* given[3] = {};
    // A zero or unconvertible value leaves its pointer null, and SetFileTime then keeps that stamp
    // as it is.
    for (int i = 0; i < 3; ++i)
        if (values[i] != 0 && LocalDateTimeToFileTime(values[i], times[i]))
            given[i] = &times[i];
    TFileHandle file(CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return file && SetFileTime(file.Get(), given[0], given[1], given[2]);
}

bool IsWindowsNT()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// When the old file cannot be removed and both lists are given, its path goes to replaceTargets
// and path becomes a new name beside it. For a locked "C:\App\a.dll" that is a ".tmp" name in
// "C:\App\", on the same volume, as the rename at the next start requires. Without the lists path
// stays unchanged.
TStatus PrepareLockedFile(std::string& path, TStringList* tempSources, TStringList* replaceTargets)
{
    if (!FileExists(path))
        return TStatus::Success();
    SetArchiveAttributeOnly(path);
    if (RemoveFile(path) || !tempSources || !replaceTargets)
        return TStatus::Success();
    replaceTargets->Add(path);
    YB_TRY(UniqueTempName(FolderWithBackslash(path), ".tmp", path));
    tempSources->Add(path);
    return TStatus::Success();
}

// True means the file was replaced, false that the target is held and waitForRestart agreed to
// wait; the rest are errors.
TResult<bool> MoveOverTarget(const std::string& decoded, const std::string& target,
                             const TWaitForRestart& waitForRestart)
{
    if (FileExists(target) && !SetArchiveAttributeOnly(target))
        return RaiseLastOSError("Cannot clear the attributes of \"" + target + "\"");
    if (MoveFileExW(Wide(decoded), Wide(target), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Saved at once, because FileExists below can change the thread's last error.
    const DWORD error = GetLastError();
    const bool held =
        (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) &&
        FileExists(target);
    if (held && waitForRestart())
        return false;
    return RaiseOSError("Cannot replace \"" + target + "\" by the new file", error);
}

TStatus QueueRenamesAtReboot(const TStringList& tempSources, const TStringList* replaceTargets)
{
    for (int i = 0; i < tempSources.Count(); ++i) {
        // Without a list of targets the destination is null, which tells MoveFileExW to delete the
        // file at the next start.
        const std::string* target = replaceTargets ? &(*replaceTargets)[i] : nullptr;
        const DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (target ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!MoveFileExW(Wide(tempSources[i]), target ? Wide(*target).Get() : nullptr, flags))
            return RaiseLastOSError("Cannot arrange for \"" + tempSources[i] + "\" to " +
                                    (target ? "replace \"" + *target + "\"" : std::string("go")) +
                                    " at the next start");
    }
    return TStatus::Success();
}

TStatus WriteWinInitRenames(const std::string& winInitPath, const TStringList& tempSources,
                            const TStringList* replaceTargets)
{
    TStringList lines;
    if (FileExists(winInitPath)) {
        std::string text;
        YB_TRY(ReadFileText(winInitPath, text));
        lines.SetText(text);
    }
    int header = -1;
    for (int i = 0; i < lines.Count() && header < 0; ++i)
        if (SameText(lines[i], "[rename]"))
            header = i;
    if (header < 0) {
        lines.Insert(0, "[rename]");
        header = 0;
    }
    // A line reads target=source, and "NUL" as target deletes the source. Plain lines let several
    // "NUL=" entries stand together, where a profile write would overwrite the one key. Each goes
    // directly below the header, so the entries end up in reverse order.
    for (int i = 0; i < tempSources.Count(); ++i) {
        const std::string target = replaceTargets ? ShortPathName((*replaceTargets)[i]) : std::string("NUL");
        lines.Insert(header + 1, target + "=" + ShortPathName(tempSources[i]));
    }
    return WriteFileText(winInitPath, lines.Text());
}

TStatus ReplaceAtReboot(const TStringList& tempSources, const TStringList* replaceTargets)
{
    if (IsWindowsNT())
        return QueueRenamesAtReboot(tempSources, replaceTargets);
    return WriteWinInitRenames(AppendPath(WindowsFolder(), "WININIT.INI"), tempSources, replaceTargets);
}

void FlushIniFile(std::unique_ptr<TIniFile> ini)
{
    // Copied first, since reset destroys the object; the call with three nulls then makes the
    // system write out its cached copy of that file.
    const std::string fileName = ini->FileName();
    ini.reset();
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(fileName));
}
