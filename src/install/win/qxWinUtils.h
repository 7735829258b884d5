// The installation toolbox calls that need Windows: path macros from the registry and the
// system, programs, message boxes, window placement, file times, delayed replacement.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/win/IniFile.h"
#include "rtl/win/Registry.h"

// The program's registry class: the general wrapper plus read-only opening.
class TRegistryEx : public TRegistry {
public:
    // Opens key for reading only (KEY_READ) and makes it current.
    bool OpenKeyReadOnly(const std::string& key) { return OpenKeyWithAccess(key, false, KEY_READ); }
};

// Replaces the path macros (<ProgramFilesDir>, <CommonFilesDir>, <WindowsDir>, <SystemDir>,
// <TempDir>, <ThisDir>) one kind per pass, in that order, collapsing doubled backslashes.
// Fails where a macro's registry value cannot be read.
TStatus ExpandMacros(const std::string& text, std::string& expanded);
// A string value of HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion.
TStatus ReadCurrentVersionValue(const std::string& name, std::string& value);

// SizeTextWith the user's locale separators.
std::string SizeText(int32_t bytes);

// The Windows folder and its system folder.
std::string WindowsFolder();
std::string SystemFolder();

// Both show the text as it stands: a caller expands the line breaks of its template
// (ConvertLineBreaks) before it puts paths and names in, which may hold "\n" themselves.
bool AskYesNo(HWND owner, const std::string& text);
void ShowErrorBox(HWND owner, const std::string& text);
// The text of a window, or of a control in a dialog.
void SetWindowTextOf(HWND window, const std::string& text);
// Centres window on reference (the screen when none), kept inside the screen.
void CenterWindow(HWND reference, HWND window);
// The 8.3 form of an existing path; the path itself when the system has none.
std::string ShortPathName(const std::string& path);

struct TCommandLine {
    std::string workingFolder;
    std::string commandLine;
};
TCommandLine BuildCommandLine(const std::string& program, const std::string& parameters,
                              const std::string& workingFolder);
// Starts the command in its working folder (the caller's when it names none); false, with
// the system's error, when it cannot. The caller closes the handles in process.
bool StartProcess(const TCommandLine& command, bool inheritHandles, DWORD creationFlags, STARTUPINFOW& startup,
                  PROCESS_INFORMATION& process);

using TAbortCheck = std::function<bool()>;
// Starts the program and waits for its end; the exit code, or -1 when it cannot start.
// An abort check that answers true terminates the program.
int32_t RunProgram(const std::string& program, const std::string& parameters, uint16_t showCommand,
                   bool highPriority, const TAbortCheck& abortCheck = nullptr);

// Local date-times; 0 leaves a time as it is. True when the times were set.
bool SetFileTimes(const std::string& path, TDateTime creation, TDateTime lastAccess, TDateTime lastWrite);

bool IsWindowsNT();

// Before writing to path: removes a file that is there; when the system holds it, path
// becomes a fresh temporary name beside it and the pair is recorded for the next restart.
TStatus PrepareLockedFile(std::string& path, TStringList* tempSources, TStringList* replaceTargets);
// Arranges for a file to replace a target held open at the next start; false when the caller
// cannot.
using TWaitForRestart = std::function<bool()>;
// Moves the complete file decoded over target (whose attributes are cleared first); the error
// names target and the system's cause. A target that another program holds open is handed to
// waitForRestart, which may let decoded wait beside it for the next start: the value is then
// false (not moved yet), true for a file moved.
TResult<bool> MoveOverTarget(const std::string& decoded, const std::string& target,
                             const TWaitForRestart& waitForRestart);
// Replaces (or, without targets, deletes) the files at the next restart.
TStatus ReplaceAtReboot(const TStringList& tempSources, const TStringList* replaceTargets);
// The two ways of ReplaceAtReboot: the rename queue of the NT family, WININIT.INI otherwise.
TStatus QueueRenamesAtReboot(const TStringList& tempSources, const TStringList* replaceTargets);
TStatus WriteWinInitRenames(const std::string& winInitPath, const TStringList& tempSources,
                            const TStringList* replaceTargets);

// Frees the INI object and makes the system write its cached copy of the file.
void FlushIniFile(std::unique_ptr<TIniFile> ini);
