// The state of one run of a program of the product: silent or not, the switches it was
// started with, its log and the highest severity logged (the exit code of a silent run).
// The entry point makes it and hands it to every step that needs it.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Errors.h"
#include "run/ybCommandLine.h"

extern const char* const kSetupCompletedText;  // "Setup completed."
extern const char* const kSetupAbortedText;    // "Setup aborted."

// The log of a run, written to a file at its end (the uninstaller keeps one too).
class TRunLog {
public:
    // Appends one entry. The text is logged as it stands: a caller expands the line breaks
    // of its template before it puts paths and names in, so that a "\n" inside a path stays
    // as it is.
    void AppendLogEntry(int32_t severity, const std::string& title, const std::string& text);

    const std::string& Text() const { return text_; }
    // Whether a file that starts with these bytes is a log as this class writes them, in the
    // code page or as UTF-8 after its byte-order mark: a program replaces no other file with
    // its log.
    static bool StartsAsLog(const std::string& head);
    // The highest severity logged so far.
    int32_t MaxLogSeverity() const { return maxSeverity_; }

private:
    std::string text_;
    int32_t maxSeverity_ = 0;
};

// One run of the setup program.
class TRunContext {
public:
    TRunContext() = default;
    explicit TRunContext(TSetupSwitches switches) : switches_(std::move(switches)), silentMode_(switches_.Silent) {}
    TRunContext(const TRunContext&) = delete;
    TRunContext& operator=(const TRunContext&) = delete;

    // What the command line asks for: the package module, the target folder, the log file,
    // the password file.
    const TSetupSwitches& Switches() const { return switches_; }
    // Silent by /S, or by the package's flags once its header has been read; never cleared.
    bool SilentMode() const { return silentMode_; }
    // Started with /S: silent whatever the package says, and nobody to ask.
    bool SilentSwitch() const { return switches_.Silent; }
    // The package's own wish, read with its flags (at once: a damaged table after the flags
    // must be logged, never shown in a box that nobody answers in a silent run).
    void PackageAsksSilence(bool silent) { silentMode_ = silentMode_ || silent; }

    // Appends one entry to the log; a severity above 0 then fails with the silent abort.
    TStatus LogMessage(int32_t severity, const std::string& title, const std::string& text);
    // The same entry without the silent abort: for the end of a run, where nothing is left to
    // abort.
    void AppendLogEntry(int32_t severity, const std::string& title, const std::string& text)
    {
        log_.AppendLogEntry(severity, title, text);
    }
    // A file the person chose to skip (Ignore) after errorText, the error shown for it: the
    // run goes on, but it did not install the product as packed, so the entry is a problem
    // (exit code 8) without the silent abort.
    void LogSkippedFile(const std::string& title, const std::string& path, const std::string& errorText);
    // The closing entry of a silent run, written once: "Setup completed.", or "Setup aborted."
    // as a problem (severity 8), so that a run that did not install exits with 8.
    void LogRunEnd(bool completed);
    bool RunEndLogged() const { return runEndLogged_; }
    // An error that no step handled: logged as a problem in a silent run (without the silent
    // abort, so that the run can still clean up), shown in a box otherwise.
    void ReportRunError(const std::string& text);

    const std::string& SetupLog() const { return log_.Text(); }
    int32_t MaxLogSeverity() const { return log_.MaxLogSeverity(); }

private:
    TSetupSwitches switches_;
    bool silentMode_ = false;
    TRunLog log_;
    bool runEndLogged_ = false;
};
