// The setup extractor: the steps that turn the extractor into a setup program, and the
// run sequence that calls them in order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "install/win/qxINFFiles.h"
#include "install/win/qxUninstInt.h"
#include "setup/win/ybClientDll.h"
#include "setup/win/ybExtract.h"

class TYBExtractorSL : public TYBExtractor {
public:
    ~TYBExtractorSL() override;

    bool PrepareEntry(std::string& path, const TFileInfo& entry) override;
    bool ReplaceAtNextStart(const std::string& decoded, const std::string& target) override;
    void EntryExtracted(const std::string& path, const TFileInfo& entry) override;
    std::unique_ptr<TYBHeader> CreateHeader() override;
    std::string GetEntryPath(int index) override;
    bool LoadPackage(TStream& stream) override;
    bool Welcome() override;
    bool SelectTargetFolder() override;
    bool Execute() override;

    virtual bool FinishExtraction();
    virtual bool DeleteTempFiles();
    virtual bool AcceptLicense();
    virtual bool ProcessSetupInf();
    virtual bool PrepareUninstall();
    virtual bool RemoveEarlierVersions();
    virtual bool SetupComponents();

    bool RegisterSelfCopy();

    TYBHeaderSL& HeaderSL() { return static_cast<TYBHeaderSL&>(*Header); }

    std::string ClientDllPath;
    std::string ResLibPath;
    std::string UninstallInfoPath;
    bool ResLibLoaded = false;
    TClientDll ClientDll;
    TUninstallINF Uninstall;
    TSetupInfFile SetupInf;
    TStringList LockedTempFiles;
    TStringList LockedTargets;

protected:
    TYBExtractorSL() { SetupInf.UninstallInfo = &Uninstall; }
    friend class TYBExtractor;
    // A folder made for this run below the temporary folder, on first need; removed with
    // the extractor.
    const std::string& PrivateFolder();

private:
    bool HasFlag(uint16_t flag) const { return (Header->Flags & flag) != 0; }
    // Files of target folder folderIndex (-1: the chosen folder) are recorded for uninstall.
    bool RecordsForUninstall(int32_t folderIndex) const;
    // The target folder of an entry that names one, or nullptr for the chosen folder.
    const std::string* EntryTargetFolder(const TFileInfo& entry);
    bool PreparationPhase();
    bool TargetFolderPhase();
    bool InstallationPhase();
    void CleanUpPhase();
    // Runs step; an error it raises (other than the silent abort) is reported and makes it
    // false.
    bool Reported(const std::function<bool()>& step);
    // Writes the uninstall information, creating its folder when it is missing.
    void SaveUninstallInfo();
    void CallHook(THookName hook) { ClientDll.CallHook(hook); }

    std::string privateFolder_;
};
