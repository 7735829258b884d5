#include "components/win/CompDownloadThread.h"

#include "components/CompSetupStrings.h"
#include "components/win/CompWinetLib.h"
#include "rtl/win/WideText.h"

namespace {

// Ends the process from the worker: there is no way to download without the library, and
// waiting for the main thread would wait for this very thread.
[[noreturn]] void FailWithoutWinInet()
{
    MessageBeep(0);
    ShowMessageBox(nullptr, kNoWinInet, "Fatal Error", MB_OK | MB_SETFOREGROUND);
    ExitProcess(8);
}

}  // namespace

TDownloadThread::~TDownloadThread()
{
    // The base waits too, but by then this object's part would be gone.
    Terminate();
    Resume();
    WaitFor(INFINITE);
}

TStatus TDownloadThread::CheckTerminated() const
{
    WaitIfPaused();
    if (Terminated())
        return Raise(TErrorKind::DownloadTerminated, std::string());
    return TStatus::Success();
}

void TDownloadThread::Execute()
{
    if (!SharedWinetLib())
        FailWithoutWinInet();
    job_();
}
