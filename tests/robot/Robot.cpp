/*
 * Finds windows by polling and works their controls with window messages. TRobot's waits for a
 * state run through WaitUntil, which repeats a condition until it holds or timeoutMs_ has passed;
 * messages that need an answer go through Send, which puts the same limit on one message.
 * PostClick, PressKey and Close post instead and return before the window has reacted, so the next
 * step has to wait for the effect. Item texts of trees and lists travel through TRemoteBuffer,
 * because those messages carry pointers that must be valid in the window's process. TRobot keeps
 * no state but the time-out; callers hold the window handles.
 */
#include "Robot.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "rtl/win/WideText.h"

namespace {

// The pause between two tries of a condition: short enough to notice a new state quickly, long
// enough to leave the watched program the processor.
constexpr DWORD PollMs = 20;

// Gives an empty string when the window has gone in the meantime, since the buffer starts zeroed.
std::string ClassOf(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Carries the query into the EnumWindows callback and the match back out; Query is borrowed and
// has to outlive the enumeration.
struct TSearch {
    const TWindowQuery* Query;
    HWND Found;
};

// TRUE asks EnumWindows for the next window, FALSE ends the enumeration, so the first window that
// passes every test is kept.
BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<TSearch*>(data);
    const TWindowQuery& query = *search.Query;
    if (window == query.Except || !IsWindowVisible(window))
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (query.ProcessId && processId != query.ProcessId)
        return TRUE;
    if (!query.ClassName.empty() && ClassOf(window) != query.ClassName)
        return TRUE;
    if (!query.Caption.empty()) {
        // Captions are compared whole and case-sensitively, after being cut to 511 characters by
        // this buffer.
        char caption[512] = {};
        GetWindowTextA(window, caption, sizeof caption);
        if (query.Caption != caption)
            return TRUE;
    }
    search.Found = window;
    return FALSE;
}

// Builds the text for the time-out error from the fields that are set: caption Setup and process
// 42 give: a window captioned "Setup" of process 42. Except is left out.
std::string Describe(const TWindowQuery& query)
{
    std::string text = "a window";
    if (!query.Caption.empty())
        text += " captioned \"" + query.Caption + "\"";
    if (!query.ClassName.empty())
        text += " of class " + query.ClassName;
    if (query.ProcessId)
        text += " of process " + std::to_string(query.ProcessId);
    return text;
}

}  // namespace

// The caller gets the process handle and must close it. The wide copy is made inside the loop, so
// each try starts from an unchanged command line.
TStartedProgram StartProgram(const std::string& commandLine)
{
    std::string errors;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The system may write into the command line it is given.
        TWideText line(commandLine);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(nullptr, const_cast<wchar_t*>(line.Get()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process)) {
            // Only the process handle is handed on; closing the thread's handle does not stop the
            // thread.
            CloseHandle(process.hThread);
            return {process.hProcess, process.dwProcessId};
        }
        // Collects one code per failed try, separated by commas, for the error raised after the
        // third.
        errors += (errors.empty() ? "" : ", ") + std::to_string(GetLastError());
    }
    throw ERobotError("cannot start " + commandLine + " (errors " + errors + ")");
}

int RunCommandAndWait(const std::string& commandLine, DWORD timeoutMs)
{
    const TStartedProgram program = StartProgram(commandLine);
    // Stays -1 unless the program ends in time. The 99 given to TerminateProcess is the killed
    // program's own exit code and is not returned, and a program that itself returns -1 looks the
    // same as one that ran out of time.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(program.Process, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(program.Process, &code);
    else
        TerminateProcess(program.Process, 99);
    CloseHandle(program.Process);
    return static_cast<int>(code);
}

// Tries the condition before looking at the clock, so it runs at least once even with a time-out
// of 0. The clock is read only between tries, so a slow condition can stretch the wait. An
// exception from the condition ends the wait at once.
void TRobot::WaitUntil(const std::function<bool()>& condition, const std::string& what) const
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it is 32 ms. The message shows tenths, cut off, not rounded: 1550 ms reads as 1.5 s.
        if (GetTickCount() - start > timeoutMs_)
            throw ERobotError("timed out after " + std::to_string(timeoutMs_ / 1000) + "." +
                              std::to_string(timeoutMs_ % 1000 / 100) + " s waiting for " + what);
        Sleep(PollMs);
    }
}

HWND TRobot::WaitForWindow(const TWindowQuery& query) const
{
    TSearch search{&query, nullptr};
    WaitUntil(
        [&] {
            // Cleared for each round, so the result comes from the latest enumeration.
            search.Found = nullptr;
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.Found != nullptr;
        },
        Describe(query));
    return search.Found;
}

namespace {

// Text refers to the caller's string, so the search must not outlive it.
struct TTextSearch {
    const std::string& Text;
    bool Prefix;
    bool Found = false;
};

// Called for children at every depth, until one matches. With Prefix, a child text shorter than
// Text does not match, and an empty Text matches the first child.
BOOL CALLBACK MatchChildText(HWND child, LPARAM data)
{
    auto& search = *reinterpret_cast<TTextSearch*>(data);
    char text[4096] = {};
    GetWindowTextA(child, text, sizeof text);
    search.Found = search.Prefix ? std::string(text).compare(0, search.Text.size(), search.Text) == 0
                                 : search.Text == text;
    return search.Found ? FALSE : TRUE;
}

}  // namespace

HWND TRobot::WaitForDialogShowing(const std::string& caption, const std::string& text, bool prefix,
                                  HWND except) const
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = nullptr;
            // Passing the last hit back in makes FindWindowExA go on behind it, so several dialogs
            // with the same caption are each examined. When none is left, found is null and the
            // round fails.
            while ((found = FindWindowExA(nullptr, found, DialogClass, caption.empty() ? nullptr : caption.c_str()))) {
                // A new search for each dialog: one that is skipped as hidden or excepted leaves
                // Found false, and the walk goes on.
                TTextSearch search{text, prefix};
                if (found != except && IsWindowVisible(found))
                    EnumChildWindows(found, MatchChildText, reinterpret_cast<LPARAM>(&search));
                if (search.Found)
                    return true;
            }
            return false;
        },
        "\"" + caption + "\" showing \"" + text + "\"");
    return found;
}

void TRobot::WaitUntilGone(HWND window) const
{
    // Read before the wait, because a closed window can no longer give its caption for the error
    // message.
    char caption[512] = {};
    GetWindowTextA(window, caption, sizeof caption);
    // Hidden counts as gone too, since a program may hide a window without destroying it.
    WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); },
              std::string("window \"") + caption + "\" to close");
}

// Returns the window's answer to the message. A window that does not answer within timeoutMs_
// raises, so a hung program cannot block the robot for ever.
LRESULT TRobot::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs_, &result)) {
        // Saved first, because the IsWindow call below may change the last error.
        const DWORD error = GetLastError();
        if (!IsWindow(window))
            throw ERobotError("the window closed before it took message " + std::to_string(message));
        throw ERobotError("window does not answer message " + std::to_string(message) + " (error " +
                          std::to_string(error) + ")");
    }
    return static_cast<LRESULT>(result);
}

// Looks among the direct children of dialog only, and raises when the id is missing, so callers
// need no null check.
HWND TRobot::Control(HWND dialog, int id) const
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        throw ERobotError("no control " + std::to_string(id) + " in \"" + Text(dialog) + "\"");
    return control;
}

std::string TRobot::Text(HWND window) const
{
    // WM_GETTEXT is copied across processes by the system, unlike most messages with pointers.
    const auto length = Send(window, WM_GETTEXTLENGTH, 0, 0);
    // One more than the length for the terminating zero, which WM_GETTEXT counts in its buffer
    // size: a text of 5 needs 6. The string is then built from the count really copied, as the
    // text may have become shorter between the two messages.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    const auto copied = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data(), static_cast<size_t>(copied));
}

void TRobot::ExpectControlText(HWND dialog, int id, const std::string& expected) const
{
    std::string shown;
    try {
        // The empty description is never seen: the handler below replaces the error with one that
        // names the last text read.
        WaitUntil([&] { return (shown = ControlText(dialog, id)) == expected; }, "");
    } catch (const ERobotError&) {
        throw ERobotError("control " + std::to_string(id) + " shows \"" + shown + "\", expected \"" + expected +
                          "\"");
    }
}

void TRobot::Type(HWND dialog, int id, const std::string& text) const
{
    HWND control = Control(dialog, id);
    // The cast keeps characters above 127 positive; a signed char 0xE9 would otherwise be
    // sign-extended into a wrong WPARAM. Each character is handled before the next is sent.
    for (char c : text)
        Send(control, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void TRobot::SetText(HWND dialog, int id, const std::string& text) const
{
    // Like WM_GETTEXT, this message has its text carried across processes by the system, so a
    // local pointer will do.
    Send(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Notifies the dialog as the button would after a click. The button itself receives no message, so
// its own state, such as an automatic check mark, does not change through this.
void TRobot::Click(HWND dialog, int id) const
{
    HWND button = Control(dialog, id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button))
        throw ERobotError("button " + std::to_string(id) + " cannot be clicked");
    // Sent, not posted: when it returns the dialog has handled the click, so the next step
    // sees its effect (or can tell that there was none).
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void TRobot::PostClick(HWND dialog, int id) const
{
    HWND button = Control(dialog, id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button))
        throw ERobotError("button " + std::to_string(id) + " cannot be clicked");
    // The state of the button was checked before posting; the dialog may handle the click at any
    // time later.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void TRobot::DoubleClick(HWND dialog, int id) const
{
    HWND button = Control(dialog, id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button))
        throw ERobotError("button " + std::to_string(id) + " cannot be clicked");
    // The first click of the two selects, the second arrives as the double click.
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_DOUBLECLICKED), reinterpret_cast<LPARAM>(button));
}

namespace {

// Memory in another process, for messages whose parameters point to data.
class TRemoteBuffer {
public:
    // Raises when the process cannot be opened or the memory not allocated, so a finished object
    // has both. The new memory is filled with zeros.
    TRemoteBuffer(HWND window, size_t size)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        address_ = process_ ? VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE) : nullptr;
        if (!address_)
            throw ERobotError("cannot reach the memory of the window's process");
    }
    ~TRemoteBuffer()
    {
        // Releasing needs the process handle, so it comes before closing it; MEM_RELEASE requires
        // a size of 0 and frees the whole block.
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    TRemoteBuffer(const TRemoteBuffer&) = delete;
    TRemoteBuffer& operator=(const TRemoteBuffer&) = delete;

    // An address in the other process: it may be put into messages and structures, but must not be
    // dereferenced here.
    char* Address(size_t offset = 0) const { return static_cast<char*>(address_) + offset; }
    void Write(size_t offset, const void* data, size_t size) const
    {
        if (!WriteProcessMemory(process_, Address(offset), data, size, nullptr))
            throw ERobotError("cannot write into the window's process");
    }
    void Read(size_t offset, void* data, size_t size) const
    {
        if (!ReadProcessMemory(process_, Address(offset), data, size, nullptr))
            throw ERobotError("cannot read from the window's process");
    }

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

}  // namespace

// Returns an empty string when nothing is selected. The remote block holds the TVITEMW first and
// the text right behind it, so one allocation serves both directions.
std::string TRobot::SelectedTreeItem(HWND tree) const
{
    const auto item = reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item)
        return std::string();
    constexpr size_t textLength = 512;
    TRemoteBuffer remote(tree, sizeof(TVITEMW) + textLength * sizeof(wchar_t));
    TVITEMW query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    // The tree writes the text in its own process, so this has to be a remote address.
    query.pszText = reinterpret_cast<wchar_t*>(remote.Address(sizeof query));
    query.cchTextMax = textLength;
    remote.Write(0, &query, sizeof query);
    Send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.Address()));
    wchar_t text[textLength] = {};
    // Reads 511 of the 512 characters; the last one in the zeroed local array stays the
    // terminator.
    remote.Read(sizeof query, text, (textLength - 1) * sizeof(wchar_t));
    return Narrow(text);
}

// Success is judged by the last part of the path, as the tree shows names and not paths:
// C:\Temp\Demo waits for Demo. Without a backslash, npos + 1 wraps to 0 and the whole string is
// compared.
void TRobot::SelectFolder(HWND browser, const std::string& folder) const
{
    HWND tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
    if (!tree)
        throw ERobotError("the folder browser has no tree");
    const TWideText path(folder);
    // Bytes, with the terminator included: a Length() of 7 gives 16.
    const size_t size = (static_cast<size_t>(path.Length()) + 1) * sizeof(wchar_t);
    TRemoteBuffer remote(browser, size);
    remote.Write(0, path.Get(), size);
    // The browser may still be choosing its first selection; ask until the folder is selected.
    const std::string name = folder.substr(folder.find_last_of('\\') + 1);
    WaitUntil(
        [&] {
            // TRUE says that the parameter is a path and not an item identifier list.
            Send(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote.Address()));
            return SelectedTreeItem(tree) == name;
        },
        "the folder browser to select " + folder);
}

std::vector<std::vector<std::string>> TRobot::ListRows(HWND dialog, int id, int columns) const
{
    HWND list = Control(dialog, id);
    const int count = static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
    constexpr size_t textSize = 512;
    TRemoteBuffer remote(list, sizeof(LVITEMA) + textSize);
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < count; ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column) {
            // Set up and written anew for each cell, because the column travels in the structure
            // while the row goes in the message's WPARAM.
            LVITEMA query = {};
            query.iSubItem = column;
            query.pszText = remote.Address(sizeof query);
            query.cchTextMax = textSize;
            remote.Write(0, &query, sizeof query);
            const auto length = static_cast<size_t>(
                Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Address())));
            // The control reports the length without the terminator; the limit of 511 keeps the
            // read inside the text buffer. Empty cells skip the read.
            std::string text(std::min(length, textSize - 1), '\0');
            if (!text.empty())
                remote.Read(sizeof query, &text[0], text.size());
            rows.back().push_back(text);
        }
    }
    return rows;
}

bool TRobot::IsChecked(HWND dialog, int id) const
{
    // The third, indeterminate state of a check box counts as not checked.
    return Send(Control(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Posted, so that the key passes through the dialog's message loop, where Enter, Escape and Tab
// get their dialog meaning; a sent message would go straight to the control. Without a focused
// control the dialog itself gets the key.
void TRobot::PressKey(HWND dialog, WORD virtualKey) const
{
    HWND target = FocusOf(dialog);
    if (!target)
        target = dialog;
    const UINT scanCode = MapVirtualKeyA(virtualKey, 0 /* MAPVK_VK_TO_VSC */);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
    // The low bits hold a repeat count of 1 and bits 16 to 23 the scan code; the two top bits mark
    // a key that was down and is now released. Enter, scan code 0x1C, gives 0x001C0001 down and
    // 0xC01C0001 up.
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | 0xC0000000u);
}

void TRobot::Close(HWND window) const
{
    // Posted, so a question that the program asks on closing does not hold up the robot.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

int TRobot::ProgressPosition(HWND dialog, int id) const
{
    return static_cast<int>(Send(Control(dialog, id), WM_USER + 8 /* PBM_GETPOS */, 0, 0));
}

std::pair<int, int> TRobot::Selection(HWND dialog, int id) const
{
    // The answer packs both ends into 32 bits, start in the low word and end in the high one:
    // 0x00050002 means 2 to 5.
    const auto range = static_cast<DWORD>(Send(Control(dialog, id), EM_GETSEL, 0, 0));
    return {LOWORD(range), HIWORD(range)};
}

HWND TRobot::FocusOf(HWND dialog) const
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // Asks about the dialog's own thread, since GetFocus would report only the calling thread's
    // focus. Null means that the query failed or that no window there has the focus.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}
