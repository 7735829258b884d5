/*
 * Merges the worker's reports into one pending state under a lock: a newer report replaces an
 * unshown one of its kind, and at most one update command is outstanding. Apply, run on the
 * dialog's side, takes that state under the lock and redraws after releasing it. Attach must come
 * first, since nothing is posted without a window.
 */
#include "components/win/CompDownloadChannel.h"

#include <utility>

#include "compDialogIDs.h"
#include "components/CompSetupStrings.h"

namespace {

// The least time between two updates of the progress alone.
constexpr DWORD kProgressIntervalMs = 50;

}  // namespace

void TDownloadChannel::Attach(HWND dialog)
{
    auto guard = lock_.Lock();
    dialog_ = dialog;
    updatePosted_ = false;
    viewAsked_ = false;
}

void TDownloadChannel::Detach()
{
    auto guard = lock_.Lock();
    dialog_ = nullptr;
}

void TDownloadChannel::PostUpdate(bool progressOnly)
{
    if (!dialog_ || updatePosted_)
        return;
    const DWORD now = GetTickCount();
    // A skipped post keeps progressWanted_ set, so the next update carries the newest figures. The
    // unsigned difference survives the tick count's wrap: 0x10 - 0xFFFFFFF0 gives 32 ms, still
    // under 50.
    if (progressOnly && now - lastPost_ < kProgressIntervalMs)
        return;
    // A failed post leaves this false, so a later report tries again.
    updatePosted_ = PostMessageW(dialog_, WM_COMMAND, kListDialogUpdate, 0) != FALSE;
    lastPost_ = now;
}

void TDownloadChannel::ShowProgressView()
{
    auto guard = lock_.Lock();
    if (std::exchange(viewAsked_, true))
        return;
    viewWanted_ = true;
    PostUpdate();
}

void TDownloadChannel::Progress(const std::string& upper, const std::string& lower, int percent)
{
    auto guard = lock_.Lock();
    upper_ = upper;
    lower_ = lower;
    percent_ = percent;
    progressWanted_ = true;
    PostUpdate(true);
}

void TDownloadChannel::List(TDownloadListing listing)
{
    auto guard = lock_.Lock();
    listing_ = std::move(listing);
    listWanted_ = true;
    PostUpdate();
}

void TDownloadChannel::Finish()
{
    auto guard = lock_.Lock();
    if (dialog_)
        PostMessageW(dialog_, WM_COMMAND, kListDialogFinish, 0);
}

void TDownloadChannel::Apply(TLVDialogInfoQX& info)
{
    bool view, list, progress;
    TDownloadListing listing;
    std::string upper, lower;
    int percent;
    {
        auto guard = lock_.Lock();
        // Cleared under the same lock that takes the state, so a report arriving afterwards posts
        // a new command.
        updatePosted_ = false;
        view = std::exchange(viewWanted_, false);
        list = std::exchange(listWanted_, false);
        progress = std::exchange(progressWanted_, false);
        listing = std::move(listing_);
        upper = upper_;
        lower = lower_;
        percent = percent_;
    }
    // A late update must not turn a confirmed abort back into dsDownloading.
    if (view && info.State != dsDownloading && info.State != dsTerminating) {
        info.State = dsDownloading;
        ::ShowProgressView(info);
        UpdateProgress(info, kPreparingUpper, kConnectingLower, 0);
    }
    if (list) {
        std::swap(info.Items, listing.Items);
        info.StatusText = listing.StatusText;
        RefreshList(info);
    }
    if (progress)
        UpdateProgress(info, upper, lower, percent);
}
