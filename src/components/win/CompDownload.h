// The automatic download of missing components: the list dialog, and the worker's job that
// downloads each missing component and has the component step install it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "components/CompSetup.h"
#include "components/win/CompDownloadChannel.h"
#include "components/win/CompDownloadThread.h"
#include "components/win/CompInternetCaller.h"
#include "components/win/CompWinetLib.h"
#include "components/win/dInetSetup.h"

// How a download offered to the person ended.
enum class TDownloadEnd : uint8_t {
    Complete,    // every missing component is installed
    Aborted,     // the person confirmed the abort
    Incomplete,  // the download did not complete; the person has been told why
};

// What the download needs of the component step that owns it.
class TDownloadHost {
public:
    // Checks a downloaded storage file, installs the component from it and applies its INF
    // file. Declined, with the reason in problem, when the file is not the component's or a
    // file of it was not installed.
    virtual TStatus InstallComponent(TCompSetupComponent& component, const std::string& storagePath,
                                     std::string& problem) = 0;
    // A storage file the download wrote or began to write.
    virtual void StorageFileWritten(const std::string& path) = 0;

protected:
    ~TDownloadHost() = default;
};

class TComponentDownload {
public:
    TComponentDownload(TDownloadHost& host, const TComponentList& components, const TFileProbe& probe);
    // Stops a worker still running and waits for its end, a bounded time: a worker that does
    // not end then ends the program (its objects cannot go while it may use them).
    ~TComponentDownload();
    TComponentDownload(const TComponentDownload&) = delete;
    TComponentDownload& operator=(const TComponentDownload&) = delete;

    // The list dialog; the worker that downloads the missing components into folder (a
    // folder of this run that no other process may write) and installs them; when it failed,
    // the reason in a box.
    TResult<TDownloadEnd> PromptForDownload(const std::string& folder);
    // Why the last download did not complete (after TDownloadEnd::Incomplete).
    const std::string& FailureText() const { return failure_.Message; }

    // The download dialog's content and handlers (main thread).
    TStatus InitializeDialogInfo(TLVDialogInfoQX& info);
    // The components still missing, with their total size (main thread before the download,
    // the worker during it).
    TStatus FillDownloadList(TDownloadListing& listing);
    // Starts the worker; fails when the system cannot start it.
    TStatus OnAcceptDownload(TLVDialogInfoQX& info);
    void OnCancelDownload(TLVDialogInfoQX& info);
    void OnFinishDownload(TLVDialogInfoQX& info);
    // Worker side: switches the dialog to its progress view, once.
    void BeginProgress();

private:
    // Worker side, all it does: DownloadComponents, unless stopped before it began; then how
    // it ended, for the dialog's thread.
    void RunWorker();
    // Worker side: downloads and installs every component that needs setup, in order, up to
    // the first failure, whose error says why the download did not complete. Declined when
    // no component needs setup.
    TStatus DownloadComponents();
    // Asks the worker to stop, lets it go on from a pause and waits for its end at most
    // waitMs; false when it is still running.
    bool StopWorker(DWORD waitMs);
    // Worker side: one component, downloaded and installed.
    TStatus DownloadComponent(TInternetCaller& caller, HINTERNET session, TCompSetupComponent& component);
    // Worker side: the whole file, fetched into targetPath; fails, saying why, when the user
    // stopped the download, the file cannot be written or the transfer did not complete.
    TStatus DownloadFile(TInternetCaller& caller, HINTERNET session, const std::string& url,
                         const std::string& targetPath, int32_t expectedSize, const std::string& caption);
    TStatus OpenFollowingRedirections(TInternetCaller& caller, HINTERNET session, const std::string& url,
                                      TInternetHandle& request);
    // Worker side: one network call on the caller's thread. Fails with DownloadTerminated
    // when the user stopped the download meanwhile, and with "<silence> for <N> seconds" when
    // the call did not return within the idle time-out (a pause for the abort question does
    // not count).
    TStatus Await(TInternetCaller& caller, std::unique_ptr<TInternetCall>& call, const char* silence);

    TDownloadHost& host_;
    const TComponentList& components_;
    const TFileProbe& probe_;
    std::string folder_;
    TDownloadChannel channel_;
    std::atomic<bool> aborted_{false};
    // Written by the worker before it asks the dialog to finish; read once the dialog has
    // ended without an abort.
    TDownloadEnd end_ = TDownloadEnd::Complete;
    TError failure_;
    // Last: it goes first, waiting for the worker, which uses everything above.
    std::unique_ptr<TDownloadThread> thread_;
};
