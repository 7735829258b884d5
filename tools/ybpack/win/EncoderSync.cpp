// The system's slim lock and condition variable, and its threads. The first two are declared
// for Windows Vista and later only: the packer is a vendor's tool, the setup program it makes
// keeps its own floor.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600

#include "EncoderSync.h"

#include <windows.h>

#include <vector>

#include "rtl/win/Thread.h"

struct TEncoderLock::TImpl {
    SRWLOCK lock = SRWLOCK_INIT;
};

TEncoderLock::TEncoderLock() : impl_(std::make_unique<TImpl>()) {}
TEncoderLock::~TEncoderLock() = default;
void TEncoderLock::lock() { AcquireSRWLockExclusive(&impl_->lock); }
void TEncoderLock::unlock() { ReleaseSRWLockExclusive(&impl_->lock); }

struct TEncoderSignal::TImpl {
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

TEncoderSignal::TEncoderSignal() : impl_(std::make_unique<TImpl>()) {}
TEncoderSignal::~TEncoderSignal() = default;

void TEncoderSignal::Wait(TEncoderGuard& guard)
{
    // Without a time-out the wait ends only when woken; a spurious wake-up is the caller's to
    // check, as with any condition variable.
    SleepConditionVariableSRW(&impl_->changed, &guard.mutex()->impl_->lock, INFINITE, 0);
}

void TEncoderSignal::NotifyAll() { WakeAllConditionVariable(&impl_->changed); }

struct TEncoderThreads::TImpl {
    std::vector<std::unique_ptr<TFunctionThread>> threads;
};

TEncoderThreads::TEncoderThreads() : impl_(std::make_unique<TImpl>()) {}
TEncoderThreads::~TEncoderThreads() { JoinAll(); }

void TEncoderThreads::Start(std::function<void()> work)
{
    impl_->threads.push_back(std::make_unique<TFunctionThread>(std::move(work)));
}

bool TEncoderThreads::Empty() const { return impl_->threads.empty(); }

void TEncoderThreads::JoinAll()
{
    for (const auto& thread : impl_->threads)
        thread->Join();
    impl_->threads.clear();
}

unsigned HardwareThreads()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}
