#include "components/win/CompSetup.h"

#include <shlobj.h>

#include "components/CompSetupStrings.h"
#include "components/win/dAskDownload.h"
#include "dialogs/win/ybFolderDlg.h"
#include "install/qxUtils.h"
#include "install/win/ShLinks.h"
#include "install/win/qxINFFiles.h"
#include "install/win/qxWinUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "setup/ybUtils.h"
#include "storage/qxStgImp.h"

namespace {

// Log titles of the component step's problems in silent mode.
const char* const kMissingComponentsTitle = "Component Setup Code 255";
const char* const kWriteFailedTitle = "Component Setup Extract Files Code 256";
const char* const kCorruptedTitle = "Component Setup Code 257";
const char* const kBadDescriptionTitle = "Component Setup Code 254";

// Closes an open storage file however the installation ends.
class TStorageCloser {
public:
    explicit TStorageCloser(TStgHandle handle) : handle_(handle) {}
    ~TStorageCloser() { StgClose(handle_); }
    TStorageCloser(const TStorageCloser&) = delete;
    TStorageCloser& operator=(const TStorageCloser&) = delete;

private:
    TStgHandle handle_;
};

}  // namespace

TCompSetupManager::~TCompSetupManager()
{
    // The worker uses the components, the lists and the channel: it ends first.
    DownloadThread.reset();
}

void TCompSetupManager::LoadComponents(const std::string& descriptionText, const TStringList& names)
{
    ComponentList = LoadComponentList(descriptionText, names, ExpandMacros);
}

void TCompSetupManager::Execute()
{
    try {
        ResolveLocalSetup(std::string());
        // Result first: after an abort the worker may still be looking at the components.
        while (Result == srOk && NeedsSetup()) {
            const std::string prompt = Format(ConvertLineBreaks(kNeedComponentsPrompt).c_str(), ProductName.c_str());
            if (SilentMode)
                LogMessage(8, kMissingComponentsTitle, prompt);  // ends the run
            switch (AskDownload(prompt)) {
            case dcCancelled:
                Result = srCancelled;
                break;
            case dcAutomatic:
                PromptForDownload();
                break;
            case dcManual:
                WriteInstructionsPage();
                break;
            case dcLocal:
                AskForLocalFolder();
                break;
            }
        }
    } catch (const EDescriptionError& error) {
        Result = srBadDescription;
        ReportError(kBadDescriptionTitle, error.Message());
        return;
    }
    if (Result == srOk)
        RunOnDoneCommands();
}

bool TCompSetupManager::NeedsSetup()
{
    SetupNeeded = false;
    for (const auto& component : ComponentList) {
        SetupNeeded = component->NeedsSetup(Probe);
        if (SetupNeeded)
            break;
    }
    return SetupNeeded;
}

void TCompSetupManager::ResolveLocalSetup(const std::string& folder)
{
    for (const auto& component : ComponentList) {
        if (!component->NeedsSetup(Probe))
            continue;
        const std::string candidate =
            folder.empty() ? component->LocalAddress : AppendPath(folder, FileNamePart(component->LocalAddress));
        if (!FileExists(candidate)) {
            if (!folder.empty())
                ShowErrorBox(nullptr, Format(ConvertLineBreaks(kCouldNotFindFile).c_str(), candidate.c_str()));
            continue;
        }
        std::string problem;
        const bool installed = InstallComponent(*component, candidate, problem);
        component->SetupNeeded = !installed;
        if (!installed) {
            Result = srLocalCorrupt;
            ReportError(kCorruptedTitle, Format(ConvertLineBreaks(kComponentCorrupted).c_str(), component->Name.c_str(),
                                                candidate.c_str()));
        }
    }
}

void TCompSetupManager::AskForLocalFolder()
{
    std::string folder;
    if (BrowseForFolder(nullptr, std::string(), kSelectComponentFolder, std::string(), std::string(), folder))
        ResolveLocalSetup(folder);
}

void TCompSetupManager::WriteInstructionsPage()
{
    if (!AskYesNo(nullptr, Format(ConvertLineBreaks(kInstructionsQuestion).c_str(), kInstructionsFileName)))
        return;
    const std::string page = InstructionsPageText(ProductName, ComponentList, SizeText);
    WriteFileText(AppendPath(ShellFolderPath(CSIDL_DESKTOP), kInstructionsFileName), page);
    Result = srCancelled;
}

bool TCompSetupManager::RunOnDoneCommands()
{
    bool allDone = true;
    for (const auto& component : ComponentList)
        allDone = RunOnDoneCommand(*component) && allDone;
    return allDone;
}

bool TCompSetupManager::InstallComponent(TCompSetupComponent& component, const std::string& storagePath,
                                         std::string& problem)
{
    if (!StorageFileMatches(storagePath, component.WebSHA256)) {
        problem = "the SHA-256 of \"" + storagePath + "\" is not the one the component's description gives";
        return false;
    }
    if (!InstallFromStorage(component, storagePath)) {
        problem = "\"" + storagePath + "\" is no complete storage file of the component";
        return false;
    }
    return ApplyOnDoneInf(component);
}

bool TCompSetupManager::InstallFromStorage(TCompSetupComponent& component, const std::string& storagePath)
{
    TStgHandle storage = 0;
    if (StgOpen(storagePath.c_str(), nullptr, storage) != stgOK)
        return false;
    const TStorageCloser closer(storage);
    bool ok = true;
    for (size_t i = 0; ok && i < component.Files.size();) {
        TCompSetupFile& file = component.Files[i];
        // ".inf" files count as present without a look, so they are written every time.
        if (component.FileIsPresent(file, Probe) && !IsInfPath(file.Path)) {
            ++i;
            continue;
        }
        int32_t id = 0;
        ok = FindStorageMember(storage, FileNamePart(file.Path), id);
        if (ok) {
            CreateFolderTree(FolderPart(file.Path));
            PrepareLockedFile(file.Path, LockedFileTemps, LockedFileTargets);
            ok = StgExtract(storage, id, file.Path.c_str()) == stgOK;
        }
        if (ok) {
            ++i;
            continue;
        }
        switch (AskAfterWriteFailure(file.Path)) {
        case IDRETRY:
            ok = true;
            break;
        case IDIGNORE:
            ok = true;
            ++i;
            break;
        default:
            break;
        }
    }
    return ok;
}

int TCompSetupManager::AskAfterWriteFailure(const std::string& path)
{
    const std::string text = Format(ConvertLineBreaks(kCannotWriteComponentFile).c_str(), path.c_str());
    if (SilentMode)
        LogMessage(8, kWriteFailedTitle, text);  // ends the run
    return MessageBoxA(nullptr, text.c_str(), "Error", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_SETFOREGROUND);
}

bool TCompSetupManager::ApplyOnDoneInf(TCompSetupComponent& component)
{
    if (component.OnDoneInfFile.empty())
        return true;
    TSetupInfFile inf;
    if (!inf.ProcessInfFile(component.OnDoneInfFile))
        throw EError(WithCause("Cannot apply the setup INF file \"" + component.OnDoneInfFile + "\" of the component \"" +
                                   component.Name + "\"",
                               inf.Failure));
    return true;
}

bool TCompSetupManager::RunOnDoneCommand(TCompSetupComponent& component)
{
    if (component.OnDoneCommand.empty())
        return true;
    return RunProgram(component.OnDoneCommand, component.OnDoneParam, SW_SHOW, false) == 0;
}

void TCompSetupManager::ReportError(const std::string& title, const std::string& text)
{
    // A silent run never waits for a person: the entry ends the run with exit code 8.
    if (SilentMode)
        LogMessage(8, title, text);
    ShowErrorBox(nullptr, text);
}
