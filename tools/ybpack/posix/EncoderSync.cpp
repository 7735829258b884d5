/*
 * Gives the encoder a lock, a signal and a set of threads on top of the standard library, each
 * kept behind impl_. The destructor of TEncoderThreads joins whatever was started, because
 * destroying a std::thread that is still joinable ends the program.
 */
#include "EncoderSync.h"

#include <condition_variable>
#include <thread>
#include <vector>

struct TEncoderLock::TImpl {
    std::mutex mutex;
};

TEncoderLock::TEncoderLock() : impl_(std::make_unique<TImpl>()) {}
TEncoderLock::~TEncoderLock() = default;
void TEncoderLock::lock() { impl_->mutex.lock(); }
void TEncoderLock::unlock() { impl_->mutex.unlock(); }

struct TEncoderSignal::TImpl {
    std::condition_variable_any changed;
};

TEncoderSignal::TEncoderSignal() : impl_(std::make_unique<TImpl>()) {}
TEncoderSignal::~TEncoderSignal() = default;
// Releases the guard while asleep and holds it again on return. It can wake without a
// notification, so the caller must check its condition again.
void TEncoderSignal::Wait(TEncoderGuard& guard) { impl_->changed.wait(guard); }
void TEncoderSignal::NotifyAll() { impl_->changed.notify_all(); }

struct TEncoderThreads::TImpl {
    std::vector<std::thread> threads;
};

TEncoderThreads::TEncoderThreads() : impl_(std::make_unique<TImpl>()) {}
TEncoderThreads::~TEncoderThreads() { JoinAll(); }
void TEncoderThreads::Start(std::function<void()> work) { impl_->threads.emplace_back(std::move(work)); }
bool TEncoderThreads::Empty() const { return impl_->threads.empty(); }

void TEncoderThreads::JoinAll()
{
    for (std::thread& thread : impl_->threads)
        if (thread.joinable())
            thread.join();
    impl_->threads.clear();
}

unsigned HardwareThreads()
{
    // The standard allows 0 here when the number is unknown.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}
