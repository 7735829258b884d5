// The automatic download of missing components: the worker thread, the Internet library it
// loads at run time, and the channel through which the worker reaches the list dialog.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

#include "components/win/dInetSetup.h"
#include "rtl/Errors.h"
#include "rtl/win/Thread.h"

class TCompSetupManager;

// States of the download dialog.
enum TDownloadDialogState : uint8_t {
    dsIdle = 0,         // the list is shown, nothing started
    dsStarting = 1,     // "&Download" pressed
    dsDownloading = 2,  // the progress view is shown
    dsTerminating = 3,  // the abort is confirmed
};

// What the list shows: the components still missing and the status text with their total.
struct TDownloadListing {
    TLVItemsQX Items;
    std::string StatusText;
};

// The worker leaves what the dialog should show here and posts one update command; the
// dialog's thread takes it and changes its controls. So the worker never waits for the
// dialog, never touches the dialog's description, and, once detached, not even its window.
class TDownloadChannel {
public:
    void Attach(HWND dialog);
    // After this the worker's calls change nothing; the dialog may go.
    void Detach();

    // Worker side.
    void ShowProgressView();
    void Progress(const std::string& upper, const std::string& lower, int percent);
    void List(TDownloadListing listing);
    // Ends the dialog through its finish command.
    void Finish();

    // Dialog side: applies what is pending (the progress view first, then the list, then the
    // latest progress).
    void Apply(TLVDialogInfoQX& info);

private:
    // With the lock held. Progress alone is shown at most every kProgressIntervalMs, so that
    // redrawing the dialog does not take the time the transfer needs.
    void PostUpdate(bool progressOnly = false);

    TCriticalSection lock_;
    HWND dialog_ = nullptr;
    bool updatePosted_ = false;
    DWORD lastPost_ = 0;
    bool viewAsked_ = false;  // once per download
    bool viewWanted_ = false;
    bool progressWanted_ = false;
    std::string upper_, lower_;
    int percent_ = 0;
    bool listWanted_ = false;
    TDownloadListing listing_;
};

// The download worker; it runs below normal priority.
class TDownloadThread : public TThread {
public:
    explicit TDownloadThread(TCompSetupManager& manager) : Manager(manager) {}
    ~TDownloadThread() override;
    // Fails with TErrorKind::DownloadTerminated (and no message) when termination has been
    // asked for; waits while paused.
    TStatus CheckTerminated() const;

    TCompSetupManager& Manager;

protected:
    void Execute() override;
};

// WinInet, loaded at run time: a machine without it can still install everything else.
class TWinetLib {
public:
    TWinetLib();
    virtual ~TWinetLib();
    TWinetLib(const TWinetLib&) = delete;
    TWinetLib& operator=(const TWinetLib&) = delete;

    HINTERNET InternetOpenUrl(HINTERNET session, const char* url, const char* headers, DWORD headersLength,
                              DWORD flags, DWORD_PTR context) const;
    INTERNET_STATUS_CALLBACK InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) const;
    BOOL InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD* read) const;
    BOOL InternetCloseHandle(HINTERNET handle) const;
    HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass,
                           DWORD flags) const;
    BOOL HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) const;
    // The library's text for one of its error codes, as "<code>: <text>."
    std::string ErrorCause(DWORD code) const;

    HMODULE LibraryHandle = nullptr;
    bool Loaded = false;
};

// Closes a WinInet handle however the transfer ends.
class TInternetHandle {
public:
    explicit TInternetHandle(HINTERNET handle) : handle_(handle) {}
    ~TInternetHandle();
    TInternetHandle(const TInternetHandle&) = delete;
    TInternetHandle& operator=(const TInternetHandle&) = delete;
    HINTERNET Get() const { return handle_; }
    // Closes the handle held, and holds this one.
    void Reset(HINTERNET handle);

private:
    HINTERNET handle_;
};

// The status callback of every transfer: any notification means the transfer has begun.
void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD length);
