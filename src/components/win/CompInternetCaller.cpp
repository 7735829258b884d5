#include "components/win/CompInternetCaller.h"

#include <atomic>
#include <utility>

#include "components/win/CompWinetLib.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"

namespace {

// The state of the slot; the exchange from Running decides, once, whether the call returned
// to the one who waits or was given up on.
enum TPhase : int { phIdle, phRunning, phReturned, phAbandoned, phQuit };

// How often a wait for a call looks at the waiting thread's requests.
constexpr DWORD kLookMs = 100;
const char kAcceptHeader[] = "Accept: */*";
// Wine's WinInet tells at most its buffer of 8 KB as available: when that is full, the bytes
// come fast, and a whole block is read at once.
constexpr DWORD kWineBufferBytes = 8192;

void MakeCall(TInternetCall& call)
{
    const TWinetLib& winet = *SharedWinetLib();
    call.Error = 0;
    if (call.Kind == TInternetCall::OpenUrl) {
        call.Request = winet.InternetOpenUrl(call.Session, call.Address.c_str(), kAcceptHeader,
                                             sizeof kAcceptHeader - 1,
                                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                                 INTERNET_FLAG_NO_AUTO_REDIRECT,
                                             0);
        if (!call.Request)
            call.Error = GetLastError();
        return;
    }
    // What has arrived, waiting only for its first byte: a read of a whole block waits for the
    // whole block, however slowly it trickles in, and then a slow server could not be told
    // from one that stopped.
    DWORD available = 0;
    call.Got = 0;
    if (!winet.InternetQueryDataAvailable(call.Request, &available)) {
        call.Error = GetLastError();
        return;
    }
    // 0: the end of the body, which a read confirms at once.
    DWORD size = available == 0 || available == kWineBufferBytes ? kReadBlockSize : available;
    if (size > kReadBlockSize)
        size = kReadBlockSize;
    if (!winet.InternetReadFile(call.Request, call.Block, size, &call.Got))
        call.Error = GetLastError();
}

// A request that was opened after nobody waited for it any more.
void ReleaseAbandoned(const TInternetCall& call)
{
    if (call.Kind == TInternetCall::OpenUrl && call.Request)
        SharedWinetLib()->InternetCloseHandle(call.Request);
}

}  // namespace

// Shared by the waiting side and the call thread; the last of the two to let go frees it, so
// that a call given up on still finds everything it uses when it returns.
struct TInternetCaller::TSlot {
    TKernelHandle callReady{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    TKernelHandle callDone{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::unique_ptr<TInternetCall> call;
    std::atomic<int> phase{phIdle};
    std::atomic<int> holders{1};

    void Release()
    {
        if (--holders == 0)
            delete this;
    }
};

DWORD WINAPI TInternetCaller::CallLoop(LPVOID parameter)
{
    TSlot& slot = *static_cast<TSlot*>(parameter);
    for (;;) {
        WaitForSingleObject(slot.callReady.Get(), INFINITE);
        if (slot.phase == phQuit)
            break;
        MakeCall(*slot.call);
        int running = phRunning;
        if (!slot.phase.compare_exchange_strong(running, phReturned)) {
            ReleaseAbandoned(*slot.call);
            break;
        }
        SetEvent(slot.callDone.Get());
    }
    slot.Release();
    return 0;
}

TInternetCaller::~TInternetCaller()
{
    if (!slot_)
        return;
    int idle = phIdle;
    if (thread_ && slot_->phase.compare_exchange_strong(idle, phQuit)) {
        SetEvent(slot_->callReady.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);  // it ends at once: it waits for nothing else
    }
    slot_->Release();
}

TStatus TInternetCaller::Start()
{
    slot_ = new TSlot;
    ++slot_->holders;
    if (slot_->callReady && slot_->callDone)
        thread_.Reset(CreateThread(nullptr, 0, CallLoop, slot_, 0, nullptr));
    if (thread_)
        return TStatus::Success();
    --slot_->holders;
    return RaiseLastOSError("Cannot start the thread of the download's calls");
}

TCallEnd TInternetCaller::Run(std::unique_ptr<TInternetCall>& call, const TThread& waiter, DWORD timeoutMs)
{
    if (!thread_ || slot_->phase != phIdle)
        return TCallEnd::Stopped;
    slot_->call = std::move(call);
    slot_->phase = phRunning;
    SetEvent(slot_->callReady.Get());
    // Termination is a flag: a look at it ten times a second ends the wait soon enough.
    DWORD quietSince = GetTickCount();
    TCallEnd end = TCallEnd::Returned;
    while (WaitForSingleObject(slot_->callDone.Get(), kLookMs) == WAIT_TIMEOUT) {
        if (waiter.Paused())
            quietSince = GetTickCount();
        if (waiter.Terminated() || GetTickCount() - quietSince >= timeoutMs) {
            end = waiter.Terminated() ? TCallEnd::Stopped : TCallEnd::TimedOut;
            break;
        }
    }
    if (end != TCallEnd::Returned) {
        int running = phRunning;
        if (slot_->phase.compare_exchange_strong(running, phAbandoned)) {
            // The call thread may still be inside the library when the program ends: one more
            // load of it that is never undone keeps it there.
            LoadLibraryW(L"wininet.dll");
            return end;
        }
        WaitForSingleObject(slot_->callDone.Get(), INFINITE);  // it returned meanwhile: set next
    }
    call = std::move(slot_->call);
    slot_->phase = phIdle;
    return TCallEnd::Returned;
}
