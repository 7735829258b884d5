#include "DialogUser.h"

#include "rtl/win/MessagePump.h"

namespace {

// Wine loads its display driver when a process makes its first window, holding the loader lock
// while the driver starts. A second thread that enters the window system at that moment (the
// user looking for the dialog) and the loading thread can end up waiting for each other for
// ever: seen with the emulated 32-bit loader, where the driver's start is slow. So the thread
// that shows the dialogs makes (and destroys) a hidden window before the first user starts:
// the driver is there before two threads need it.
void LoadDisplayDriverFirst()
{
    static const bool loaded = [] {
        const HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (window)
            DestroyWindow(window);
        return window != nullptr;
    }();
    (void)loaded;
}

}  // namespace

TDialogUser::TDialogUser(const std::string& caption, TUserSteps steps, DWORD timeoutMs)
    : robot_((LoadDisplayDriverFirst(), timeoutMs)), thread_([this, caption, steps = std::move(steps)] { Play(caption, steps); })
{
}

TDialogUser::~TDialogUser() = default;

std::string TDialogUser::Result()
{
    thread_.Join();
    return error_;
}

void TDialogUser::Play(const std::string& caption, const TUserSteps& steps)
{
    HWND dialog = nullptr;
    try {
        TWindowQuery query;
        query.ProcessId = GetCurrentProcessId();
        query.Caption = caption;
        if (caption.empty())
            query.ClassName = DialogClass;
        dialog = robot_.WaitForWindow(query);
        steps(robot_, dialog);
    } catch (const std::exception& error) {
        error_ = error.what();
        if (dialog && IsWindow(dialog))
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    finished_ = true;
}

void PumpUntil(const std::function<bool()>& condition, const TDialogUser& user)
{
    while (!condition() && !user.Finished()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
}
