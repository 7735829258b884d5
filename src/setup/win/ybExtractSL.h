// The setup extractor: the steps that turn the extractor into a setup program, and the
// run sequence that calls them in order.
#pragma once

#include <memory>
#include <string>

#include "dialogs/win/ybDialogObj.h"
#include "install/win/qxINFFiles.h"
#include "install/win/qxUninstInt.h"
#include "setup/win/ybClientDll.h"
#include "setup/win/ybExtract.h"

class TYBExtractorSL : public TYBExtractor {
public:
    ~TYBExtractorSL() override;

    TStatus PrepareEntry(std::string& path, const TFileInfo& entry) override;
    bool ReplaceAtNextStart(const std::string& decoded, const std::string& target) override;
    void EntryExtracted(const std::string& path, const TFileInfo& entry) override;
    std::unique_ptr<TYBHeader> CreateHeader() override;
    std::string GetEntryPath(int index) override;
    TStatus LoadPackage(TStream& stream) override;
    TStatus CheckProductName() const;
    TStatus Welcome() override;
    TStatus SelectTargetFolder() override;
    TStatus Execute() override;

    virtual TStatus FinishExtraction();
    virtual TStatus DeleteTempFiles();
    virtual TStatus AcceptLicense();
    virtual TStatus ProcessSetupInf();
    virtual TStatus PrepareUninstall();
    virtual TStatus RemoveEarlierVersions();
    virtual TStatus SetupComponents();

    // Copies the program where the package asks and registers the copy; a failure is only
    // logged.
    void RegisterSelfCopy();

    TYBHeaderSL& HeaderSL() { return static_cast<TYBHeaderSL&>(*Header); }

    std::string ClientDllPath;
    std::string ResLibPath;
    std::string UninstallInfoPath;
    TDialogLibrary ResLib;  // the package's dialogs, when it brings its own
    TClientDll ClientDll;
    TUninstallINF Uninstall;
    TSetupInfFile SetupInf;
    TStringList LockedTempFiles;
    TStringList LockedTargets;

protected:
    explicit TYBExtractorSL(TRunContext& run) : TYBExtractor(run) { SetupInf.UninstallInfo = &Uninstall; }
    friend class TYBExtractor;
    // A folder made for this run below the temporary folder, on first need; removed with
    // the extractor.
    TStatus PrivateFolder(std::string& folder);

private:
    bool HasFlag(uint16_t flag) const { return (Header->Flags & flag) != 0; }
    // Files of target folder folderIndex (-1: the chosen folder) are recorded for uninstall.
    bool RecordsForUninstall(int32_t folderIndex) const;
    // The folder index whose bit decides for an entry: -1 where it lands in the chosen folder.
    int32_t RecordingFolderIndex(const TFileInfo& entry);
    // The folders the run made for the chosen folder that path lies below join the recorded
    // folders.
    void RecordChosenFolder(const std::string& path);
    // path lies in one of the folders the run made and recorded.
    bool InRecordedFolder(const std::string& path) const;
    // The target folder of an entry that names one, or nullptr for the chosen folder.
    const std::string* EntryTargetFolder(const TFileInfo& entry);
    // Each phase is declined where the run stops there.
    TStatus PreparationPhase();
    TStatus TargetFolderPhase();
    TStatus InstallationPhase();
    TStatus RunPhases();
    TStatus CleanUpPhase();
    TStatus CopySelf();
    // The failure of a step (other than the silent abort) is reported and becomes a run
    // that did not install (declined); the silent abort is passed on.
    TStatus Reported(TStatus status);
    // Writes the uninstall information, creating its folder when it is missing.
    TStatus SaveUninstallInfo();
    TStatus CallHook(THookName hook) { return ClientDll.CallHook(hook); }

    std::string privateFolder_;
    TStringList chosenFolderMade_;  // made for the chosen folder, recorded with its first entry
};
