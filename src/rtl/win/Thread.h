// A worker thread object and a lock, on the system's own primitives (no threading runtime
// enters the setup program for them).
#pragma once

#include <windows.h>

#include "rtl/Errors.h"

#include <atomic>
#include <functional>

#include "rtl/win/Handles.h"

// A critical section; Lock() gives a guard that leaves it at the end of its scope.
class TCriticalSection {
public:
    TCriticalSection() { InitializeCriticalSection(&section_); }
    ~TCriticalSection() { DeleteCriticalSection(&section_); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    class TGuard {
    public:
        explicit TGuard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
        ~TGuard() { LeaveCriticalSection(&section_); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        CRITICAL_SECTION& section_;
    };
    TGuard Lock() { return TGuard(section_); }

private:
    CRITICAL_SECTION section_;
};

// A thread that runs Execute. Termination and pausing are requests the thread honours at its
// own checkpoints (WaitIfPaused, Terminated): a thread stopped from outside could hold a lock
// of the heap or of a system library that the stopping thread needs next.
// Destroying the object asks the thread to terminate, lets it go on and waits for its end.
class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread; fails with an OS error when the system cannot.
    TStatus Start(int priority = THREAD_PRIORITY_NORMAL);
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Paused() const { return paused_; }
    // True when the thread has ended within timeoutMs (or was never started).
    bool WaitFor(DWORD timeoutMs) const;
    void Pause();
    void Resume();

protected:
    virtual void Execute() = 0;
    // Returns at once unless paused; then when resumed or asked to terminate.
    void WaitIfPaused() const;

private:
    static DWORD WINAPI Run(LPVOID self);

    std::atomic<bool> terminated_{false};
    std::atomic<bool> paused_{false};  // a look at the flag costs no call to the system
    TKernelHandle running_;            // a manual-reset event, set unless paused
    TKernelHandle thread_;
};

// A thread that runs one function, started at once; Join and the destructor wait for its end.
class TFunctionThread : public TThread {
public:
    // Used by tools and tests, for which a thread that cannot start ends the program.
    explicit TFunctionThread(std::function<void()> action) : action_(std::move(action))
    {
        if (!Start())
            FatalError(LastError().Message.c_str());
    }
    // The function must not outlive its object: wait here, before the members go.
    ~TFunctionThread() override { Join(); }
    void Join() const { WaitFor(INFINITE); }

protected:
    void Execute() override { action_(); }

private:
    std::function<void()> action_;
};
