#include "Robot.h"

#include <vector>

namespace {

constexpr DWORD PollMs = 20;

std::string ClassOf(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct TSearch {
    const TWindowQuery* Query;
    HWND Found;
};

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
        char caption[512] = {};
        GetWindowTextA(window, caption, sizeof caption);
        if (query.Caption != caption)
            return TRUE;
    }
    search.Found = window;
    return FALSE;
}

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

TStartedProgram StartProgram(const std::string& commandLine)
{
    std::string errors;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string line = commandLine;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            return {process.hProcess, process.dwProcessId};
        }
        errors += (errors.empty() ? "" : ", ") + std::to_string(GetLastError());
    }
    throw ERobotError("cannot start " + commandLine + " (errors " + errors + ")");
}

int RunCommandAndWait(const std::string& commandLine, DWORD timeoutMs)
{
    const TStartedProgram program = StartProgram(commandLine);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(program.Process, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(program.Process, &code);
    else
        TerminateProcess(program.Process, 99);
    CloseHandle(program.Process);
    return static_cast<int>(code);
}

void TRobot::WaitUntil(const std::function<bool()>& condition, const std::string& what) const
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs_)
            throw ERobotError("timed out waiting for " + what);
        Sleep(PollMs);
    }
}

HWND TRobot::WaitForWindow(const TWindowQuery& query) const
{
    TSearch search{&query, nullptr};
    WaitUntil(
        [&] {
            search.Found = nullptr;
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.Found != nullptr;
        },
        Describe(query));
    return search.Found;
}

void TRobot::WaitUntilGone(HWND window) const
{
    char caption[512] = {};
    GetWindowTextA(window, caption, sizeof caption);
    WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); },
              std::string("window \"") + caption + "\" to close");
}

LRESULT TRobot::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs_, &result)) {
        const DWORD error = GetLastError();
        if (!IsWindow(window))
            throw ERobotError("the window closed before it took message " + std::to_string(message));
        throw ERobotError("window does not answer message " + std::to_string(message) + " (error " +
                          std::to_string(error) + ")");
    }
    return static_cast<LRESULT>(result);
}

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
    std::vector<char> text(static_cast<size_t>(length) + 1);
    const auto copied = Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data(), static_cast<size_t>(copied));
}

void TRobot::ExpectControlText(HWND dialog, int id, const std::string& expected) const
{
    std::string shown;
    try {
        WaitUntil([&] { return (shown = ControlText(dialog, id)) == expected; }, "");
    } catch (const ERobotError&) {
        throw ERobotError("control " + std::to_string(id) + " shows \"" + shown + "\", expected \"" + expected +
                          "\"");
    }
}

void TRobot::Type(HWND dialog, int id, const std::string& text) const
{
    HWND control = Control(dialog, id);
    for (char c : text)
        Send(control, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void TRobot::SetText(HWND dialog, int id, const std::string& text) const
{
    Send(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TRobot::Click(HWND dialog, int id) const
{
    HWND button = Control(dialog, id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button))
        throw ERobotError("button " + std::to_string(id) + " cannot be clicked");
    // Sent, not posted: when it returns the dialog has handled the click, so the next step
    // sees its effect (or can tell that there was none).
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void TRobot::PressKey(HWND dialog, WORD virtualKey) const
{
    HWND target = FocusOf(dialog);
    if (!target)
        target = dialog;
    const UINT scanCode = MapVirtualKeyA(virtualKey, 0 /* MAPVK_VK_TO_VSC */);
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
    PostMessageA(target, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | 0xC0000000u);
}

void TRobot::Close(HWND window) const
{
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

int TRobot::ProgressPosition(HWND dialog, int id) const
{
    return static_cast<int>(Send(Control(dialog, id), WM_USER + 8 /* PBM_GETPOS */, 0, 0));
}

std::pair<int, int> TRobot::Selection(HWND dialog, int id) const
{
    const auto range = static_cast<DWORD>(Send(Control(dialog, id), EM_GETSEL, 0, 0));
    return {LOWORD(range), HIWORD(range)};
}

HWND TRobot::FocusOf(HWND dialog) const
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}
