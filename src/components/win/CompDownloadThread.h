// The download worker.
#pragma once

#include <functional>
#include <utility>

#include "rtl/Errors.h"
#include "rtl/win/Thread.h"

// The worker; it runs below normal priority. It loads WinInet, then runs its job, the
// download itself.
class TDownloadThread : public TThread {
public:
    explicit TDownloadThread(std::function<void()> job) : job_(std::move(job)) {}
    ~TDownloadThread() override;
    // Fails with TErrorKind::DownloadTerminated (and no message) when termination has been
    // asked for; waits while paused.
    TStatus CheckTerminated() const;

protected:
    void Execute() override;

private:
    std::function<void()> job_;
};
