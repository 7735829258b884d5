/*
 * Runs Execute on a system thread that is steered by two atomic flags and a manual-reset event,
 * which WaitIfPaused looks at, and is waited for through its handle.
 */
#include "rtl/win/Thread.h"

#include "rtl/win/OSError.h"

TThread::TThread() = default;

TThread::~TThread()
{
    // The request comes before the release, so that a paused thread that wakes finds terminated_
    // already set.
    Terminate();
    Resume();
    if (thread_)
        WaitForSingleObject(thread_.Get(), INFINITE);
}

TStatus TThread::Start(int priority)
{
    running_.Reset(CreateEventW(nullptr, TRUE, paused_ ? FALSE : TRUE, nullptr));
    if (!running_)
        return RaiseLastOSError("Cannot create an event for a thread");
    DWORD id = 0;
    thread_.Reset(CreateThread(nullptr, 0, Run, this, CREATE_SUSPENDED, &id));
    if (!thread_)
        return RaiseLastOSError("Cannot start a thread");
    SetThreadPriority(thread_.Get(), priority);
    ResumeThread(thread_.Get());
    return TStatus::Success();
}

bool TThread::WaitFor(DWORD timeoutMs) const
{
    return !thread_ || WaitForSingleObject(thread_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

void TThread::Pause()
{
    paused_ = true;
    ResetEvent(running_.Get());
}

void TThread::Resume()
{
    paused_ = false;
    SetEvent(running_.Get());
}

void TThread::WaitIfPaused() const
{
    // Terminate does not set the event, so the wait ends every 100 ms to look at terminated_
    // again.
    while (paused_ && !terminated_ && WaitForSingleObject(running_.Get(), 100) == WAIT_TIMEOUT) {
    }
}

DWORD WINAPI TThread::Run(LPVOID self)
{
    static_cast<TThread*>(self)->Execute();
    return 0;
}
