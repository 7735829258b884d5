// Silent mode, the setup log and the small helpers every setup step uses.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Streams.h"

// Set from the package flags while the header is read, or by the /S switch; never cleared.
extern bool SilentMode;
// The run was started with /S: silent whatever the package says, and nobody to ask.
extern bool SilentSwitch;
// The highest severity logged so far: the exit code of a silent run.
extern int32_t MaxLogSeverity;
// The log text, written to a file at the end of a silent run.
extern std::string SetupLog;

// Appends one entry to the setup log; a severity above 0 then fails with the silent abort.
// The text is logged as it stands: a caller expands the line breaks of its template before
// it puts paths and names in, so that a "\n" inside a path stays as it is.
TStatus LogMessage(int32_t severity, const std::string& title, const std::string& text);
// The same entry without the silent abort: for the end of a run, where nothing is left to
// abort.
void AppendLogEntry(int32_t severity, const std::string& title, const std::string& text);

// The closing entry of a silent run, written once: "Setup completed.", or "Setup aborted."
// as a problem (severity 8), so that a run that did not install exits with 8.
void LogRunEnd(bool completed);
bool RunEndLogged();

// An error that no step handled: logged as a problem in a silent run (without the silent
// abort, so that the run can still clean up), shown in a box otherwise.
void ReportRunError(const std::string& text);

// DLLs are looked up in the system folder only, never beside the program or in the current
// folder; called first thing by each program.
void RestrictDllSearch();

// Dispatches at most one waiting window message of the calling thread.
void PumpMessages();
// Waits ceil(milliseconds / 50) slices of 50 ms, calling callback after each slice.
void WaitWithPump(int32_t milliseconds, void (*callback)());

// Makes sure the folder exists, creating missing parents first; false when it cannot.
bool CreateFolderTree(const std::string& path);


// Length-prefixed strings: a 16-bit little-endian length, then that many bytes.
TStatus ReadStreamString(TStream& stream, std::string& text);
TStatus WriteStreamString(TStream& stream, const std::string& text);
