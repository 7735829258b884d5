// The component step of a setup run: installs the shared components the product needs from
// storage files on this machine, asks the user how to get the rest, applies the components'
// INF files and runs their commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/CompSetup.h"
#include "components/win/CompDownload.h"
#include "components/win/CompFiles.h"
#include "components/win/dInetSetup.h"
#include "rtl/StringList.h"
#include "run/RunContext.h"

// The outcome of the step; the extractor only tells 0 from the rest.
enum TSetupResult : uint8_t {
    srOk = 0,
    srCancelled = 1,         // cancelled, instructions page written, download aborted
    srWriteFailed = 2,       // a downloaded block was not written completely
    srLocalCorrupt = 3,      // a storage file on this machine failed to install
    srDownloadFailed = 5,    // the automatic download did not complete
    srBadDescription = 6,    // the description names a version or file count it cannot use
};

class TCompSetupManager {
public:
    // The run decides whether a problem is asked about or logged and ends it.
    explicit TCompSetupManager(TRunContext& run) : run_(run) {}
    TCompSetupManager(const TCompSetupManager&) = delete;
    TCompSetupManager& operator=(const TCompSetupManager&) = delete;
    // Waits for a download worker still running before anything it uses goes.
    virtual ~TCompSetupManager();

    // One component per name, from the description text; paths get their macros expanded.
    // Fails with a description error for a description it cannot use.
    TStatus LoadComponents(const std::string& descriptionText, const TStringList& names);
    // The whole step; its outcome is Result.
    TStatus Execute();
    // Does any component need setup; the answer is kept in SetupNeeded.
    TStatus NeedsSetup(bool& needed);
    // Installs the missing components from storage files: at their "LocalAddress", or with a
    // folder, the file of that name in the folder.
    TStatus ResolveLocalSetup(const std::string& folder);
    TStatus AskForLocalFolder();
    // The first choice of the prompt: the list dialog, the worker that downloads and installs
    // the missing components, and, when it failed, the reason.
    TStatus PromptForDownload();
    // Writes the download instructions page on the desktop, when the user agrees.
    TStatus WriteInstructionsPage();
    // Every component's "OnDone.Command", installed in this run or not; true when all ended
    // with exit code 0.
    bool RunOnDoneCommands();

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
    // Worker side: downloads and installs every component that needs setup, in order, up to
    // the first failure; downloaded tells whether all are installed.
    TStatus DownloadComponents(bool& downloaded);
    // Worker side: the bytes received, or 0 when the transfer failed (FailureReason says why).
    // Fails when the user stopped the download and when the file cannot be opened or closed.
    TStatus DownloadFile(const std::string& url, const std::string& targetPath, int32_t expectedSize,
                         const std::string& caption, int64_t& received);
    TStatus OpenFollowingRedirections(const std::string& url, TInternetHandle& request, std::string& problem);

    // installed is false, and problem says why, when the storage file cannot be opened or a
    // file was not installed (after the person's Abort).
    TStatus InstallFromStorage(TCompSetupComponent& component, const std::string& storagePath, bool& installed,
                               std::string& problem);
    // Fails, naming the INF file and the component, when the INF file cannot be applied.
    TStatus ApplyOnDoneInf(TCompSetupComponent& component);
    bool RunOnDoneCommand(TCompSetupComponent& component);

    // Not owned: the extractor's files to replace at the next restart.
    TStringList* LockedFileTemps = nullptr;
    TStringList* LockedFileTargets = nullptr;
    std::string ProductName;
    // Told of every storage file the download writes, so that the run deletes it.
    std::function<void(const std::string&)> OnFileDownloaded;
    // Where downloaded storage files go: a folder of this run that no other process may write.
    std::string DownloadFolder;
    // Written by the worker and the dialog's thread.
    std::atomic<uint8_t> Result{srOk};
    std::atomic<bool> SetupNeeded{false};
    std::atomic<bool> Aborted{false};
    // Why the download failed; written by the worker, read once it has ended.
    std::string FailureReason;
    TComponentList ComponentList;
    std::unique_ptr<TDownloadThread> DownloadThread;
    // Exists while PromptForDownload runs.
    std::unique_ptr<TLVDialogInfoQX> DialogInfo;
    HINTERNET InternetHandle = nullptr;

    TDownloadChannel& Channel() { return channel_; }

protected:
    // How the checks see this machine's files.
    TSystemFileProbe Probe;

private:
    // The local storage files, then the prompt until nothing is missing or the user gave up.
    TStatus ObtainComponents();
    // Checks a storage file against the description's hash, installs the component from it
    // and applies its INF file; not installed, with the reason in problem, when the hash or
    // the storage file is wrong. A file that cannot be read, an INF file that cannot be
    // applied fail.
    TStatus InstallComponent(TCompSetupComponent& component, const std::string& storagePath, std::string& problem,
                             bool& installed);
    // Worker side: one component, downloaded and installed.
    TStatus DownloadComponent(TCompSetupComponent& component, bool& downloaded);
    // After a component file could not be written: Abort, Retry or Ignore (never in silent
    // mode, where the run ends).
    TStatus AskAfterWriteFailure(const std::string& path, const std::string& cause, int& answer);
    TStatus InstallComponentFile(TStgHandle storage, TCompSetupFile& file);
    // In silent mode the log entry ends the run.
    TStatus ReportError(const std::string& title, const std::string& text);

    TRunContext& run_;
    TDownloadChannel channel_;
};
