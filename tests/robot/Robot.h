// Plays a user of another thread's or process's windows: finds them, reads their controls,
// types, clicks and presses keys. Every wait has a time-out and raises ERobotError when it
// runs out, so a test fails instead of hanging.
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class ERobotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a wait for a state (a window, a text, a program's end) may take before it fails.
// A state that comes early costs nothing, so the deadline is set for a busy machine: the
// first window of a Wine session, or of an emulated 32-bit program, can take seconds.
constexpr DWORD RobotDeadlineMs = 60000;

// A program started by the robot: its process, and its id for the window queries.
struct TStartedProgram {
    HANDLE Process = nullptr;  // owned by the caller
    DWORD ProcessId = 0;
};

// Starts a command line. Under a loaded machine the system now and then fails to start a
// process at all; nothing has happened then, so the start is tried again, three times in
// all, before it raises with every error code.
TStartedProgram StartProgram(const std::string& commandLine);

// Runs a command line to its end; its exit code, or -1 when it did not end in time (it is
// ended then).
int RunCommandAndWait(const std::string& commandLine, DWORD timeoutMs);

// Which top-level window to wait for; empty fields and a zero process id match anything.
struct TWindowQuery {
    DWORD ProcessId = 0;
    std::string Caption;
    std::string ClassName;
    // Skips a window that a previous step already handled (it may still be closing).
    HWND Except = nullptr;
};

// The class of a dialog made from a template.
constexpr const char* DialogClass = "#32770";

class TRobot {
public:
    explicit TRobot(DWORD timeoutMs = RobotDeadlineMs) : timeoutMs_(timeoutMs) {}

    DWORD TimeoutMs() const { return timeoutMs_; }

    // Waits until condition holds; raises with what when the time runs out.
    void WaitUntil(const std::function<bool()>& condition, const std::string& what) const;

    // A visible top-level window matching query.
    HWND WaitForWindow(const TWindowQuery& query) const;
    void WaitUntilGone(HWND window) const;
    // A visible dialog with this caption (any when empty), other than except, holding a
    // control whose text is text (or starts with it, when prefix).
    HWND WaitForDialogShowing(const std::string& caption, const std::string& text, bool prefix = false,
                              HWND except = nullptr) const;

    HWND Control(HWND dialog, int id) const;
    std::string Text(HWND window) const;
    std::string ControlText(HWND dialog, int id) const { return Text(Control(dialog, id)); }
    // Waits until the control shows expected; raises with what it shows instead.
    void ExpectControlText(HWND dialog, int id, const std::string& expected) const;

    // Types character by character, as a keyboard would.
    void Type(HWND dialog, int id, const std::string& text) const;
    // Replaces the whole text at once (a paste).
    void SetText(HWND dialog, int id, const std::string& text) const;
    void Click(HWND dialog, int id) const;
    // A click whose handling opens a modal window (a question): posted, so that the robot
    // does not wait for the dialog to finish handling it.
    void PostClick(HWND dialog, int id) const;
    // A double click on a button, as its dialog hears of it (BN_DOUBLECLICKED).
    void DoubleClick(HWND dialog, int id) const;
    // Points the shell's folder browser of another process at folder, a UTF-8 path
    // (BFFM_SETSELECTIONW with the path copied into that process), and waits until its tree
    // shows the folder selected.
    void SelectFolder(HWND browser, const std::string& folder) const;
    // The text of the selected item of a tree view of another process, in UTF-8.
    std::string SelectedTreeItem(HWND tree) const;
    // Whether a check box or radio button is checked.
    bool IsChecked(HWND dialog, int id) const;
    // Presses a key (VK_RETURN, VK_ESCAPE) in the control that has the focus.
    void PressKey(HWND dialog, WORD virtualKey) const;
    // The close box or Alt+F4: the system menu's Close command.
    void Close(HWND window) const;

    int ProgressPosition(HWND dialog, int id) const;
    // The texts of a report list view of another process, row by row, columns columns each.
    std::vector<std::vector<std::string>> ListRows(HWND dialog, int id, int columns) const;
    // Start and end of an edit control's selection.
    std::pair<int, int> Selection(HWND dialog, int id) const;
    // The window with the keyboard focus in the thread that owns dialog.
    HWND FocusOf(HWND dialog) const;

private:
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;

    DWORD timeoutMs_;
};
