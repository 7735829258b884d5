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
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/WideText.h"
#include "storage/qxStgImp.h"

namespace {

// What a storage file's result code means, for a message.
std::string StorageResultText(TStgResult result)
{
    switch (result) {
    case stgFileNotFound:
        return "the file is not there";
    case stgWrongPassword:
        return "it is protected by a password";
    case stgBadHeader:
        return "its header or directory is damaged or cut short";
    case stgAlreadyOpen:
        return "it is open already";
    default:
        return Format("storage result %d", result);
    }
}

// Log titles of the component step's problems in silent mode.
const char* const kMissingComponentsTitle = "Component Setup Code 255";
const char* const kWriteFailedTitle = "Component Setup Extract Files Code 256";
const char* const kCorruptedTitle = "Component Setup Code 257";
const char* const kBadDescriptionTitle = "Component Setup Code 254";
const char* const kDownloadFailedTitle = "Component Download";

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

// Out of line, as the destructor: the download's parts are built and destroyed here alone.
TCompSetupManager::TCompSetupManager(TRunContext& run) : run_(run), download_(*this, ComponentList, Probe) {}

TCompSetupManager::~TCompSetupManager() = default;

TStatus TCompSetupManager::LoadComponents(const std::string& descriptionText, const TStringList& names)
{
    YB_TRY(LoadComponentList(descriptionText, names, ExpandMacros, ComponentList));
    // Before anything is written: a path that would leave its folder or name a device fails
    // the step here, not halfway through a component.
    for (const auto& component : ComponentList)
        YB_TRY(CheckComponentFilePaths(*component));
    return TStatus::Success();
}

TStatus TCompSetupManager::Execute()
{
    if (!ObtainComponents()) {
        if (!LastError().Is(TErrorKind::DescriptionError))
            return TStatus::Failure();
        const TError error = TakeError();
        Result = srBadDescription;
        return ReportError(kBadDescriptionTitle, error.Message);
    }
    if (Result == srOk)
        RunOnDoneCommands();
    return TStatus::Success();
}

TStatus TCompSetupManager::ObtainComponents()
{
    YB_TRY(ResolveLocalSetup(std::string()));
    // Result first: after an abort the worker may still be looking at the components.
    while (Result == srOk) {
        const TResult<bool> needed = NeedsSetup();
        YB_TRY(needed);
        if (!*needed)
            break;
        const std::string prompt = Format(ConvertLineBreaks(kNeedComponentsPrompt).c_str(), ProductName.c_str());
        if (run_.SilentMode())
            YB_TRY(run_.LogMessage(8, kMissingComponentsTitle, prompt));  // ends the run
        TDownloadChoice choice = dcCancelled;
        YB_TRY(AskDownload(prompt, choice));
        switch (choice) {
        case dcCancelled:
            Result = srCancelled;
            break;
        case dcAutomatic:
            YB_TRY(PromptForDownload());
            break;
        case dcManual:
            YB_TRY(WriteInstructionsPage());
            break;
        case dcLocal:
            YB_TRY(AskForLocalFolder());
            break;
        }
    }
    return TStatus::Success();
}

TResult<bool> TCompSetupManager::NeedsSetup()
{
    return AnyNeedsSetup(ComponentList, Probe);
}

TStatus TCompSetupManager::ResolveLocalSetup(const std::string& folder)
{
    for (const auto& component : ComponentList) {
        const TResult<bool> needed = component->NeedsSetup(Probe);
        YB_TRY(needed);
        if (!*needed)
            continue;
        const std::string candidate =
            folder.empty() ? component->LocalAddress : AppendPath(folder, FileNamePart(component->LocalAddress));
        if (!FileExists(candidate)) {
            if (!folder.empty())
                ShowErrorBox(nullptr, Format(ConvertLineBreaks(kCouldNotFindFile).c_str(), candidate.c_str()));
            continue;
        }
        std::string problem;
        const TStatus installed = InstallComponent(*component, candidate, problem);
        if (installed.Failed())
            return installed;
        component->SetupNeeded = !installed;
        if (!installed) {
            Result = srLocalCorrupt;
            YB_TRY(ReportError(kCorruptedTitle, WithCause(Format(ConvertLineBreaks(kComponentCorrupted).c_str(),
                                                                 component->Name.c_str(), candidate.c_str()),
                                                          problem)));
        }
    }
    return TStatus::Success();
}

TStatus TCompSetupManager::PromptForDownload()
{
    const TResult<TDownloadEnd> end = download_.PromptForDownload(DownloadFolder);
    YB_TRY(end);
    if (*end == TDownloadEnd::Aborted)
        Result = srCancelled;
    else if (*end == TDownloadEnd::Incomplete)
        Result = srDownloadFailed;
    // Shown in a box already; the log keeps it for whoever finds the run ended with 8.
    if (*end == TDownloadEnd::Incomplete && !download_.FailureText().empty())
        run_.AppendLogEntry(8, kDownloadFailedTitle, download_.FailureText());
    return TStatus::Success();
}

TStatus TCompSetupManager::AskForLocalFolder()
{
    std::string folder;
    if (BrowseForFolder(nullptr, std::string(), kSelectComponentFolder, std::string(), std::string(), folder))
        return ResolveLocalSetup(folder);
    return TStatus::Success();
}

TStatus TCompSetupManager::WriteInstructionsPage()
{
    if (!AskYesNo(nullptr, Format(ConvertLineBreaks(kInstructionsQuestion).c_str(), kInstructionsFileName)))
        return TStatus::Success();
    const std::string page = InstructionsPageText(ProductName, ComponentList, SizeText);
    YB_TRY(WriteFileText(AppendPath(ShellFolderPath(CSIDL_DESKTOP), kInstructionsFileName), TextFileBytes(page)));
    Result = srCancelled;
    return TStatus::Success();
}

bool TCompSetupManager::RunOnDoneCommands()
{
    bool allDone = true;
    for (const auto& component : ComponentList)
        allDone = RunOnDoneCommand(*component) && allDone;
    return allDone;
}

TStatus TCompSetupManager::InstallComponent(TCompSetupComponent& component, const std::string& storagePath,
                                            std::string& problem)
{
    const TResult<bool> matches = StorageFileMatches(storagePath, component.WebSHA256);
    YB_TRY(matches);
    if (!*matches) {
        problem = "the SHA-256 of \"" + storagePath + "\" is not the one the component's description gives";
        return TStatus::Declined();
    }
    YB_TRY(InstallFromStorage(component, storagePath, problem));
    return ApplyOnDoneInf(component);
}

void TCompSetupManager::StorageFileWritten(const std::string& path)
{
    if (OnFileDownloaded)
        OnFileDownloaded(path);
}

TStatus TCompSetupManager::InstallFromStorage(TCompSetupComponent& component, const std::string& storagePath,
                                              std::string& problem)
{
    TStgHandle storage = 0;
    const TResult<TStgResult> opened = StgOpen(storagePath.c_str(), nullptr, storage);
    YB_TRY(opened);
    if (*opened != stgOK) {
        problem = "\"" + storagePath + "\" is no complete storage file of the component (" +
                  StorageResultText(*opened) + ")";
        return TStatus::Declined();
    }
    const TStorageCloser closer(storage);
    bool ok = true;
    for (size_t i = 0; ok && i < component.Files.size();) {
        TCompSetupFile& file = component.Files[i];
        // ".inf" files count as present without a look, so they are written every time.
        const TResult<bool> present = component.FileIsPresent(file, Probe);
        YB_TRY(present);
        if (*present && !IsInfPath(file.Path)) {
            ++i;
            continue;
        }
        ok = static_cast<bool>(InstallComponentFile(storage, file));
        if (ok) {
            ++i;
            continue;
        }
        const std::string text = WithCause(ExtractionErrorText(file.Path), TakeError().Message);
        const TResult<int> answer = AskAfterWriteFailure(text);
        YB_TRY(answer);
        switch (*answer) {
        case IDRETRY:
            ok = true;
            break;
        case IDIGNORE:
            // On the worker during a download, while the dialog's thread only waits for it.
            run_.LogSkippedFile(kWriteFailedTitle, file.Path, text);
            ok = true;
            ++i;
            break;
        default:
            break;
        }
    }
    if (ok)
        return TStatus::Success();
    problem = "a file of the component could not be installed from \"" + storagePath + "\"";
    return TStatus::Declined();
}

// The member is decoded into a file of its own beside the target, which takes the target's
// place only once complete: a member that fails leaves the installed file as it was and no
// file cut short. A target held open is replaced from the complete file at the next start.
TStatus TCompSetupManager::InstallComponentFile(TStgHandle storage, TCompSetupFile& file)
{
    const std::string member = FileNamePart(file.Path);
    // A storage file names its members in the ANSI code page, as the package its files.
    std::string memberBytes;
    int32_t id = 0;
    if (!ToCodePage(member, memberBytes) || !FindStorageMember(storage, memberBytes, id))
        return Raise("The storage file holds no member named \"" + member.substr(0, 64) + "\"");
    const std::string folder = FolderPart(file.Path);
    YB_TRY(MakeFolders(folder, "folder"));
    std::string decoded;
    YB_TRY(UniqueTempName(folder, ".tmp", decoded));
    const TStgResult extracted = StgExtract(storage, id, decoded.c_str());
    if (extracted != stgOK) {
        RemoveFile(decoded);
        const std::string what = "Cannot decode the member \"" + member.substr(0, 64) + "\" of the storage file";
        return extracted == stgExtractFailed ? AddContext(what) : Raise(WithCause(what, StorageResultText(extracted)));
    }
    const TResult<bool> moved = MoveOverTarget(decoded, file.Path, [&] {
        if (!LockedFileTemps || !LockedFileTargets)
            return false;
        LockedFileTargets->Add(file.Path);
        LockedFileTemps->Add(decoded);
        return true;
    });
    if (!moved) {
        const TError error = TakeError();
        RemoveFile(decoded);
        return Raise(error);
    }
    if (!*moved)
        file.Path = decoded;  // the replacement waits for the next start, which the run tells
    return TStatus::Success();
}

TResult<int> TCompSetupManager::AskAfterWriteFailure(const std::string& text)
{
    if (run_.SilentMode())
        YB_TRY(run_.LogMessage(8, kWriteFailedTitle, text));  // ends the run
    return ShowMessageBox(nullptr, text, "Error", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_SETFOREGROUND);
}

TStatus TCompSetupManager::ApplyOnDoneInf(TCompSetupComponent& component)
{
    if (component.OnDoneInfFile.empty())
        return TStatus::Success();
    // A script that is not there would apply nothing, and the component would count as set up.
    if (!FileExists(component.OnDoneInfFile))
        return Raise("The setup INF file \"" + component.OnDoneInfFile + "\" of the component \"" + component.Name +
                     "\" (OnDone.InfFile) does not exist");
    TSetupInfFile inf;
    const TResult<std::string> stop = inf.ProcessInfFile(component.OnDoneInfFile);
    YB_TRY(stop);
    if (!stop->empty())
        return Raise(WithCause("Cannot apply the setup INF file \"" + component.OnDoneInfFile +
                                   "\" of the component \"" + component.Name + "\"",
                               *stop));
    return TStatus::Success();
}

bool TCompSetupManager::RunOnDoneCommand(TCompSetupComponent& component)
{
    if (component.OnDoneCommand.empty())
        return true;
    return RunProgram(component.OnDoneCommand, component.OnDoneParam, SW_SHOW, false) == 0;
}

TStatus TCompSetupManager::ReportError(const std::string& title, const std::string& text)
{
    // A silent run never waits for a person: the entry ends the run with exit code 8.
    if (run_.SilentMode())
        YB_TRY(run_.LogMessage(8, title, text));
    ShowErrorBox(nullptr, text);
    return TStatus::Success();
}
