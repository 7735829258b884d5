// The channel through which the download worker reaches the list dialog, and what the
// dialog shows through it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "components/win/dInetSetup.h"
#include "rtl/win/Thread.h"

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
