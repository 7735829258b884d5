// The component step of a setup run: installs the shared components the product needs from
// storage files on this machine, asks the user how to get the rest, applies the components'
// INF files and runs their commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/CompSetup.h"
#include "components/win/CompFiles.h"
#include "rtl/StringList.h"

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
    TCompSetupManager() = default;
    TCompSetupManager(const TCompSetupManager&) = delete;
    TCompSetupManager& operator=(const TCompSetupManager&) = delete;
    virtual ~TCompSetupManager() = default;

    // One component per name, from the description text; paths get their macros expanded.
    // Raises EDescriptionError for a description it cannot use.
    void LoadComponents(const std::string& descriptionText, const TStringList& names);
    // The whole step; its outcome is Result.
    void Execute();
    // Does any component need setup; the answer is kept in SetupNeeded.
    bool NeedsSetup();
    // Installs the missing components from storage files: at their "LocalAddress", or with a
    // folder, the file of that name in the folder.
    void ResolveLocalSetup(const std::string& folder);
    void AskForLocalFolder();
    // The first choice of the prompt. This build cannot download: it says so, and the prompt
    // comes again.
    virtual void PromptForDownload();
    // Writes the download instructions page on the desktop, when the user agrees.
    void WriteInstructionsPage();
    // Every component's "OnDone.Command", installed in this run or not; true when all ended
    // with exit code 0.
    bool RunOnDoneCommands();

    bool InstallFromStorage(TCompSetupComponent& component, const std::string& storagePath);
    bool ApplyOnDoneInf(TCompSetupComponent& component);
    bool RunOnDoneCommand(TCompSetupComponent& component);

    // Not owned: the extractor's files to replace at the next restart.
    TStringList* LockedFileTemps = nullptr;
    TStringList* LockedFileTargets = nullptr;
    std::string ProductName;
    // Told of every storage file the download writes, so that the run deletes it.
    std::function<void(const std::string&)> OnFileDownloaded;
    uint8_t Result = srOk;
    bool SetupNeeded = false;
    TComponentList ComponentList;

protected:
    // How the checks see this machine's files.
    TSystemFileProbe Probe;

private:
    // Installs one component from a storage file and applies its INF file; false when
    // either failed.
    bool InstallComponent(TCompSetupComponent& component, const std::string& storagePath);
    // After a component file could not be written: Abort, Retry or Ignore (never in silent
    // mode, where the run ends).
    int AskAfterWriteFailure(const std::string& path);
    void ReportError(const std::string& title, const std::string& text);
};
