// The lock, the signal and the threads between the packer's encoders and its writer: the
// standard library's on POSIX systems, the system's own on Windows, where the compilers that
// keep the setup program free of a threading runtime bring no std::thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

class TEncoderLock {
public:
    TEncoderLock();
    ~TEncoderLock();
    TEncoderLock(const TEncoderLock&) = delete;
    TEncoderLock& operator=(const TEncoderLock&) = delete;

    void lock();
    void unlock();

private:
    friend class TEncoderSignal;
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

using TEncoderGuard = std::unique_lock<TEncoderLock>;

// Wakes the threads waiting on it; a waiter holds the guard's lock before and after.
class TEncoderSignal {
public:
    TEncoderSignal();
    ~TEncoderSignal();
    TEncoderSignal(const TEncoderSignal&) = delete;
    TEncoderSignal& operator=(const TEncoderSignal&) = delete;

    void Wait(TEncoderGuard& guard);
    template <typename TDone>
    void Wait(TEncoderGuard& guard, TDone done)
    {
        while (!done())
            Wait(guard);
    }
    void NotifyAll();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Threads that each run one function. JoinAll (and the destructor) waits for all of them.
class TEncoderThreads {
public:
    TEncoderThreads();
    ~TEncoderThreads();
    TEncoderThreads(const TEncoderThreads&) = delete;
    TEncoderThreads& operator=(const TEncoderThreads&) = delete;

    // Raises when the system cannot start another thread.
    void Start(std::function<void()> work);
    void JoinAll();
    bool Empty() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// How many threads the machine runs at once (at least 1).
unsigned HardwareThreads();
