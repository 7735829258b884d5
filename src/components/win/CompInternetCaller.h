// WinInet's blocking calls, made on a thread of their own so that the download worker can
// stop waiting for one.
#pragma once

#include <windows.h>

#include <wininet.h>

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Errors.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Thread.h"

// How a call made through TInternetCaller ended for the one who waited.
enum class TCallEnd : uint8_t {
    Returned,  // the call returned: its results are there
    Stopped,   // the stop event was set first
    TimedOut,  // it did not return within the time given
};

// Bytes asked of each read; every block is written before the next read. WinInet's cost per
// call dominates small reads (4 KB reads run at a tenth of the speed of 64 KB ones).
constexpr DWORD kReadBlockSize = 65536;

// One blocking WinInet call of a download, with what it needs and what it gives.
struct TInternetCall {
    enum TKind : uint8_t {
        OpenUrl,        // Session and Address give Request
        ReadAvailable,  // what has arrived of Request's body (up to a block) goes into Block
    };
    TKind Kind = OpenUrl;
    HINTERNET Session = nullptr;
    std::string Address;  // in the ANSI code page
    HINTERNET Request = nullptr;
    DWORD Error = 0;  // 0 when the call succeeded
    DWORD Got = 0;
    char Block[kReadBlockSize];
};

// A call given up on cannot be taken back: closing its handle ends a blocked WinInet call on
// Windows, but Wine's WinInet goes on waiting for the server (and a read there waits for its
// whole buffer). So the waiting side leaves such a call to its thread, which then owns the
// call and frees it when it returns, and goes on at once; the library stays loaded for it.
class TInternetCaller {
public:
    TInternetCaller() = default;
    // Lets the call thread end; a thread still in a call given up on ends when the call
    // returns, or with the process.
    ~TInternetCaller();
    TInternetCaller(const TInternetCaller&) = delete;
    TInternetCaller& operator=(const TInternetCaller&) = delete;

    // Fails, saying why, when the system cannot start the thread.
    TStatus Start();
    // Makes call on the call thread and waits, on waiter's thread, until it returns, waiter
    // is asked to terminate or timeoutMs pass without it (a pause of waiter starts them
    // again). call comes back when Returned; otherwise it is left to the call thread, call is
    // empty and every later call ends Stopped at once.
    TCallEnd Run(std::unique_ptr<TInternetCall>& call, const TThread& waiter, DWORD timeoutMs);

private:
    struct TSlot;
    static DWORD WINAPI CallLoop(LPVOID parameter);

    TSlot* slot_ = nullptr;  // held by this object and by the call thread, freed by the last
    TKernelHandle thread_;
};
