#include "DialogUser.h"

#include "setup/ybUtils.h"

TDialogUser::TDialogUser(const std::string& caption, TUserSteps steps, DWORD timeoutMs)
    : robot_(timeoutMs), thread_([this, caption, steps = std::move(steps)] { Play(caption, steps); })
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
