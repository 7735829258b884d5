// The component step of a setup run: installs the shared components the product needs from
// storage files on this machine, asks the user how to get the rest, applies the components'
// INF files and runs their commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/CompSetup.h"
#include "components/win/CompDownload.h"
#include "components/win/CompFiles.h"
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

class TCompSetupManager : private TDownloadHost {
public:
    // The run decides whether a problem is asked about or logged and ends it.
    explicit TCompSetupManager(TRunContext& run);
    TCompSetupManager(const TCompSetupManager&) = delete;
    TCompSetupManager& operator=(const TCompSetupManager&) = delete;
    virtual ~TCompSetupManager();

    // One component per name, from the description text; paths get their macros expanded.
    // Fails with a description error for a description it cannot use.
    TStatus LoadComponents(const std::string& descriptionText, const TStringList& names);
    // The whole step; its outcome is Result.
    TStatus Execute();
    // Does any component need setup.
    TResult<bool> NeedsSetup();
    // Installs the missing components from storage files: at their "LocalAddress", or with a
    // folder, the file of that name in the folder.
    TStatus ResolveLocalSetup(const std::string& folder);
    TStatus AskForLocalFolder();
    // The first choice of the prompt: the download (TComponentDownload); Result tells how it
    // ended.
    TStatus PromptForDownload();
    // Writes the download instructions page on the desktop, when the user agrees.
    TStatus WriteInstructionsPage();
    // Every component's "OnDone.Command", installed in this run or not; true when all ended
    // with exit code 0.
    bool RunOnDoneCommands();

    // Declined, and problem says why, when the storage file cannot be opened or a file was
    // not installed (after the person's Abort).
    TStatus InstallFromStorage(TCompSetupComponent& component, const std::string& storagePath,
                               std::string& problem);
    // Fails, naming the INF file and the component, when the INF file cannot be applied.
    TStatus ApplyOnDoneInf(TCompSetupComponent& component);
    bool RunOnDoneCommand(TCompSetupComponent& component);

    // The download of the prompt's first choice.
    TComponentDownload& Download() { return download_; }

    // Not owned: the extractor's files to replace at the next restart.
    TStringList* LockedFileTemps = nullptr;
    TStringList* LockedFileTargets = nullptr;
    std::string ProductName;
    // Told of every storage file the download writes, so that the run deletes it.
    std::function<void(const std::string&)> OnFileDownloaded;
    // Where downloaded storage files go: a folder of this run that no other process may write.
    std::string DownloadFolder;
    // How the step ended: a TSetupResult.
    uint8_t Result = srOk;
    TComponentList ComponentList;

protected:
    // How the checks see this machine's files.
    TSystemFileProbe Probe;

private:
    // The local storage files, then the prompt until nothing is missing or the user gave up.
    TStatus ObtainComponents();
    // Checks a storage file against the description's hash, installs the component from it
    // and applies its INF file; declined, with the reason in problem, when the hash or the
    // storage file is wrong. A file that cannot be read, an INF file that cannot be applied
    // fail.
    TStatus InstallComponent(TCompSetupComponent& component, const std::string& storagePath,
                             std::string& problem) override;
    void StorageFileWritten(const std::string& path) override;
    // After a component file could not be written (text says which and why): Abort, Retry or
    // Ignore (never in silent mode, where the run ends).
    TResult<int> AskAfterWriteFailure(const std::string& text);
    TStatus InstallComponentFile(TStgHandle storage, TCompSetupFile& file);
    // In silent mode the log entry ends the run.
    TStatus ReportError(const std::string& title, const std::string& text);

    TRunContext& run_;
    // Last: it goes first, waiting for its worker, which uses the components and this step.
    TComponentDownload download_;
};
