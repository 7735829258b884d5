#include "setup/win/ybExtractSL.h"

#include <shellapi.h>

#include <cstring>

#include "dialogs/win/ybDialogsSL.h"
#include "install/win/qxWinUtils.h"
#include "dialogs/win/ybDialogObj.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"
#include "setup/win/ybResUtils.h"
#include "install/NameRules.h"
#include "setup/ybStrings.h"
#include "setup/ybTypes.h"
#include "rtl/win/MessagePump.h"

namespace {

// Keeps the file from being written to while the system loads it.
TFileHandle DenyWrites(const std::string& path)
{
    return TFileHandle(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TYBExtractorSL::~TYBExtractorSL()
{
    ClientDll.Handle.Reset();
    ClientDll.Loaded = false;
    if (ResLib.Loaded()) {
        ResLib.Unload();
        RemoveFile(ResLibPath);
    }
    if (!ClientDllPath.empty())
        RemoveFile(ClientDllPath);
    if (!privateFolder_.empty())
        RemoveFolder(privateFolder_);
}

TStatus TYBExtractorSL::PrivateFolder(std::string& folder)
{
    if (privateFolder_.empty())
        YB_TRY(CreatePrivateTempFolder(privateFolder_));
    folder = privateFolder_;
    return TStatus::Success();
}

std::unique_ptr<TYBHeader> TYBExtractorSL::CreateHeader()
{
    return std::make_unique<TYBHeaderSL>(ExpandMacros, FromCodePage);
}

TStatus TYBExtractorSL::LoadPackage(TStream& stream)
{
    YB_TRY(TYBExtractor::LoadPackage(stream));
    YB_TRY(CheckProductName());
    // Before anything is written, so that no entry is installed from a table that fails later.
    const std::string folderRefusal = FolderIndexRefusal(HeaderSL());
    if (!folderRefusal.empty())
        return Raise(folderRefusal);
    // Both DLLs travel zlib-compressed and never encrypted. They go into a folder made for
    // this run, not straight into the shared temporary folder, where another program could
    // have planted a file of the same name.
    TFileInfo resource;
    resource.Compressed = true;
    std::string folder;
    if (HasFlag(pfCustomDialogs)) {
        YB_TRY(PrivateFolder(folder));
        ResLibPath = AppendPath(folder, "ResLib.Dll");
        TempFiles.Add(ResLibPath);
        YB_TRY(ExtractResourceToFile(PackageModule(), "DIALOGS", ResLibPath, resource, std::string()));
        TFileHandle guard = DenyWrites(ResLibPath);
        // A DLL that does not load (one built for the other architecture, say) ends the run
        // as a failure with the system's reason, never as a run that quietly did nothing.
        HMODULE library = LoadLibraryW(Wide(ResLibPath));
        if (!library)
            return RaiseLastOSError("Cannot load the package's dialogs DLL \"" + ResLibPath + "\"");
        ResLib.Adopt(library);
    }
    if (HasFlag(pfClientDll)) {
        YB_TRY(PrivateFolder(folder));
        ClientDllPath = AppendPath(folder, "qxseClient.Dll");
        YB_TRY(ExtractResourceToFile(PackageModule(), "CLIENT_DLL", ClientDllPath, resource, std::string()));
        TFileHandle guard = DenyWrites(ClientDllPath);
        if (!ClientDll.Load(ClientDllPath))
            return RaiseLastOSError("Cannot load the package's client hook DLL \"" + ClientDllPath + "\"");
    }
    return TStatus::Success();
}

// The product name becomes a file name and a registry key name of the uninstall
// registration: a name that would make a path of either is refused before anything is
// written. (A table without the line is refused by the check of the message table.)
TStatus TYBExtractorSL::CheckProductName() const
{
    if (!HasFlag(pfUninstall) || Messages.Count() <= msgProductName)
        return TStatus::Success();
    const std::string& product = Messages[msgProductName];
    const std::string refusal = ProductNameRefusal(product);
    if (refusal.empty())
        return TStatus::Success();
    return Raise("The product name \"" + product + "\" cannot name the uninstall registration: " + refusal + ".");
}

TStatus TYBExtractorSL::Welcome()
{
    std::string text = ConvertLineBreaks(GetMessage(msgWelcomeText));
    if (text.empty())
        return TStatus::Success();
    const std::string& product = GetMessage(msgProductName);
    const std::string& setup = GetMessage(msgSetupName);
    text = ReplacePlaceholders(text, product, setup);
    const std::string caption = ReplacePlaceholders(GetMessage(msgWelcomeCaption), product, setup);
    if (Run.SilentMode()) {
        Run.AppendLogEntry(0, "Welcome Message Code 262", text);
        return TStatus::Success();
    }
    return RunConfirmDlg(caption, text, GetMessage(msgYes), GetMessage(msgNo)) ? TStatus::Success()
                                                                               : TStatus::Declined();
}

TStatus TYBExtractorSL::SelectTargetFolder()
{
    if (HasFlag(pfDefaultFolder)) {
        std::string folder;
        YB_TRY(ExpandMacros(HeaderSL().DefaultFolder, folder));
        if (folder.find(':') == std::string::npos)
            folder = AppendPath(FolderPart(ModuleFileName(nullptr)), folder);
        // Made now, before any entry needs it: recorded once an entry that goes there is.
        ForceFolders(folder, &chosenFolderMade_);
        ChooseTargetFolder(std::move(folder));
    }
    return TYBExtractor::SelectTargetFolder();
}

const std::string* TYBExtractorSL::EntryTargetFolder(const TFileInfo& entry)
{
    if (HeaderSL().TargetFolders.Empty() || entry.FolderIndex == -1)
        return nullptr;
    return &HeaderSL().TargetFolders[entry.FolderIndex];
}

std::string TYBExtractorSL::GetEntryPath(int index)
{
    const TFileInfo& entry = *Header->Files[static_cast<size_t>(index)];
    const std::string* folder = EntryTargetFolder(entry);
    return AppendPath(folder ? *folder : Plan().TargetFolder, entry.Name);
}

TStatus TYBExtractorSL::PrepareEntry(std::string& path, const TFileInfo& entry)
{
    if (HasFlag(pfClientDll))
        YB_TRY(ClientDll.MapFileName(path));  // declined: the hook skips the entry
    const std::string* folder = EntryTargetFolder(entry);
    if (!folder && Plan().TargetFolder.empty())
        return Raise("The file \"" + entry.Name + "\" has no target folder: none was chosen or given");
    if (folder && !FolderKnown(*folder)) {
        YB_TRY(MakeFolders(*folder, "folder",
                           RecordsForUninstall(RecordingFolderIndex(entry)) ? &Uninstall.FolderList : nullptr));
        NoteKnownFolder(*folder);
    }
    // Subfolders named in the entry's name too: without them the file could not be written.
    // Those made for a recorded entry are recorded, so that no empty tree stays behind.
    const bool recorded = RecordsForUninstall(RecordingFolderIndex(entry));
    if (recorded)
        RecordChosenFolder(path);
    const std::string parent = FolderPart(path);
    if (!FolderKnown(parent)) {
        YB_TRY(MakeFolders(parent, "folder", recorded ? &Uninstall.FolderList : nullptr));
        NoteKnownFolder(parent);
    }
    return TStatus::Success();
}

bool TYBExtractorSL::ReplaceAtNextStart(const std::string& decoded, const std::string& target)
{
    LockedTempFiles.Add(decoded);
    LockedTargets.Add(target);
    return true;
}

int32_t TYBExtractorSL::RecordingFolderIndex(const TFileInfo& entry)
{
    return EntryTargetFolder(entry) ? entry.FolderIndex : -1;
}

// The bit of the folder the entry lands in: bit 31 for the chosen folder, also when the
// package names no other target folder (the most common package of all).
bool TYBExtractorSL::RecordsForUninstall(int32_t folderIndex) const
{
    const TYBHeaderSL& header = static_cast<const TYBHeaderSL&>(*Header);
    const uint32_t bit = static_cast<uint32_t>(folderIndex) % 32;
    return (header.FolderMask >> bit & 1) != 0;
}

void TYBExtractorSL::RecordChosenFolder(const std::string& path)
{
    TStringList pending;
    for (const std::string& folder : chosenFolderMade_) {
        if (IsAtOrBelow(path, folder))
            Uninstall.FolderList.Add(folder);
        else
            pending.Add(folder);
    }
    chosenFolderMade_ = pending;
}

bool TYBExtractorSL::InRecordedFolder(const std::string& path) const
{
    for (const std::string& folder : Uninstall.FolderList)
        if (IsAtOrBelow(path, folder))
            return true;
    return false;
}

void TYBExtractorSL::EntryExtracted(const std::string& path, const TFileInfo& entry)
{
    const TYBHeaderSL& header = HeaderSL();
    if (RecordsForUninstall(RecordingFolderIndex(entry)))
        Uninstall.FileList.Add(path);
    if (header.SetFileTime)
        SetFileTimes(path, header.FileTime, 0, header.FileTime);
}

TStatus TYBExtractorSL::AcceptLicense()
{
    YB_TRY(CallHook(hkBeforeAcceptLicense));
    const std::string& license = GetMessage(msgLicense);
    bool accepted = true;
    if (!license.empty()) {
        if (Run.SilentMode())
            Run.AppendLogEntry(0, "Accept License Code 263", "License Accepted");
        else
            accepted = RunLicenseDlg(ConvertLineBreaks(license));
    }
    // The hook hears of a declined license too.
    YB_TRY(CallHook(hkAfterAcceptLicense));
    return accepted ? TStatus::Success() : TStatus::Declined();
}

TStatus TYBExtractorSL::PrepareUninstall()
{
    if (!HasFlag(pfUninstall))
        return TStatus::Success();
    const TYBHeaderSL& header = HeaderSL();
    const std::string& product = GetMessage(msgProductName);
    Uninstall.ProductTitle = product;
    Uninstall.IconText = header.UninstallIcon;
    YB_TRY(ExpandMacros(header.AfterUninstallCommand, Uninstall.AfterUninstallCmd));
    YB_TRY(ExpandMacros(header.AfterUninstallParams, Uninstall.AfterUninstallArgs));
    std::string folder;
    YB_TRY(ExpandMacros(header.UninstallDir, folder));
    UninstallInfoPath = AppendPath(folder, product + ".del");
    return TStatus::Success();
}

TStatus TYBExtractorSL::RemoveEarlierVersions()
{
    const std::string& product = GetMessage(msgProductName);
    for (const std::string& earlier : HeaderSL().EarlierProducts) {
        const std::string name = ReplaceAll(earlier, "<ProductName>", product);
        std::string command;
        YB_TRY(Uninstall.FindUninstallCommand(name, command));
        if (!command.empty()) {
            const std::string question = ReplaceAll(kRemoveEarlierQuestion, "%s", name);
            if (Run.SilentMode())
                return Run.LogMessage(8, "Setup Message Code 262", question);
            if (RunConfirmDlg(GetMessage(msgSetupName), question, GetMessage(msgYes), GetMessage(msgNo))) {
                PumpMessages();
                RunProgram(std::string(), command, SW_SHOWNORMAL, false);
            }
        }
        PumpMessages();
    }
    return TStatus::Success();
}

TStatus TYBExtractorSL::SetupComponents()
{
    return TStatus::Success();
}

TStatus TYBExtractorSL::ProcessSetupInf()
{
    const int16_t index = HeaderSL().SetupInfIndex;
    if (index == -1)
        return TStatus::Success();
    const int count = static_cast<int>(Header->Files.size());
    if (index < 0 || index >= count)
        return Raise(Format("The setup INF file is entry %d of the package, which has %d entries", index, count));
    const std::string path = GetEntryPath(index);
    const TResult<std::string> stop = SetupInf.ProcessInfFile(path);
    YB_TRY(stop);
    if (!stop->empty())
        return Raise(WithCause("Cannot apply the setup INF file \"" + path + "\"", *stop));
    return TStatus::Success();
}

TStatus TYBExtractorSL::FinishExtraction()
{
    YB_TRY(CallHook(hkBeforeExecuteCommand));
    const TYBHeaderSL& header = HeaderSL();
    if (!LockedTempFiles.Empty()) {
        YB_TRY(ReplaceAtReboot(LockedTempFiles, &LockedTargets));
        if (Run.SilentMode())
            Run.AppendLogEntry(0, "Locked Files Code 260", ConvertLineBreaks(kLockedFilesNotice));
        else
            ShowMessageDlg("Information", ConvertLineBreaks(kLockedFilesNotice), GetMessage(msgOK));
    } else if (HasFlag(pfRunCommand)) {
        std::string command, parameters;
        YB_TRY(ExpandMacros(header.RunCommand, command));
        YB_TRY(ExpandMacros(header.RunParams, parameters));
        if (HasFlag(pfRunWithRunner))
            RunProgram(command, parameters, SW_SHOWNORMAL, false);
        else
            ShellExecuteW(nullptr, L"open", Wide(command), Wide(parameters), nullptr, SW_SHOWNORMAL);
    }
    return CallHook(hkAfterExecuteCommand);
}

TStatus TYBExtractorSL::DeleteTempFiles()
{
    YB_TRY(CallHook(hkBeforeDeleteTempFiles));
    const TYBHeaderSL& header = HeaderSL();
    if (HasFlag(pfDeleteTempFolder) && header.TempFolderIndex != -1)
        for (int i = 0; i < static_cast<int>(header.Files.size()); ++i)
            if (header.Files[static_cast<size_t>(i)]->FolderIndex == header.TempFolderIndex)
                TempFiles.Add(GetEntryPath(i));
    for (const std::string& file : TempFiles)
        RemoveFile(file);
    return CallHook(hkAfterDeleteTempFiles);
}

TStatus TYBExtractorSL::CopySelf()
{
    TYBHeaderSL& header = HeaderSL();
    const std::string& product = GetMessage(msgProductName);
    YB_TRY(ExpandMacros(ReplaceAll(header.SelfCopyPath, "<ProductName>", product), header.SelfCopyPath));
    header.SelfCopyRegKey = ReplaceAll(header.SelfCopyRegKey, "<ProductName>", product);
    const std::string& copy = header.SelfCopyPath;
    const std::string refusal = FilePathRefusal(copy);
    if (!refusal.empty())
        return Raise("The copy of the setup program cannot go to \"" + copy + "\": " + refusal + ".");
    // A copy inside the product's own folders goes with the product.
    const bool recorded = HasFlag(pfUninstall) && InRecordedFolder(copy);
    YB_TRY(MakeFolders(FolderPart(copy), "folder", recorded ? &Uninstall.FolderList : nullptr));
    if (!CopyFileW(Wide(ModuleFileName(nullptr)), Wide(copy), FALSE))
        return RaiseLastOSError("Cannot copy the setup program to \"" + copy + "\"");
    if (recorded)
        Uninstall.FileList.Add(copy);
    SetFileTimes(copy, header.FileTime, 0, header.FileTime);
    // An empty name would make the default value of HKEY_CURRENT_USER itself the copy's record.
    if (header.SelfCopyRegKey.empty())
        return Raise("The copy \"" + copy + "\" is not registered: the package names no registry key for it");
    if (recorded)
        RecordMissingKeys(Uninstall.KeyList, "HKEY_CURRENT_USER", HKEY_CURRENT_USER, header.SelfCopyRegKey);
    TRegistryEx registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(header.SelfCopyRegKey, true))
        return RaiseLastOSError("Cannot open the key \"HKEY_CURRENT_USER\\" + header.SelfCopyRegKey + "\"");
    return registry.WriteString("", copy);
}

void TYBExtractorSL::RegisterSelfCopy()
{
    if (CopySelf())
        return;
    // A self-copy that fails leaves the run's result as it is; the log keeps why, in a dialog
    // run too.
    Run.AppendLogEntry(0, "Self Copy", TakeError().Message);
}

TStatus TYBExtractorSL::PreparationPhase()
{
    YB_TRY(CallHook(hkBeforeExecute));
    YB_TRY(CallHook(hkBeforeGetPassword));
    YB_TRY(AskPassword());
    YB_TRY(CallHook(hkAfterGetPassword));
    YB_TRY(AcceptLicense());
    YB_TRY(PrepareUninstall());
    return RemoveEarlierVersions();
}

TStatus TYBExtractorSL::TargetFolderPhase()
{
    // A folder given on the command line, or one the hook names, takes the place of the folder
    // step altogether; the hook sees the given one and has the last word.
    std::string chosen = Run.Switches().HasTargetFolder ? Run.Switches().TargetFolder : Plan().TargetFolder;
    YB_TRY(ClientDll.CallHook(hkBeforeGetTargetFolder, chosen));
    if (!chosen.empty()) {
        ChooseTargetFolder(std::move(chosen));
        return TStatus::Success();
    }
    return SelectTargetFolder();
}

TStatus TYBExtractorSL::InstallationPhase()
{
    YB_TRY(CallHook(hkAfterGetTargetFolder));
    YB_TRY(CallHook(hkBeforeExtractFiles));
    YB_TRY(ExtractWithProgress());
    YB_TRY(CallHook(hkAfterExtractFiles));
    YB_TRY(SetupComponents());
    YB_TRY(ProcessSetupInf());
    YB_TRY(FinishExtraction());
    return CallHook(hkAfterExecute);
}

TStatus TYBExtractorSL::RunPhases()
{
    YB_TRY(PreparationPhase());
    YB_TRY(TargetFolderPhase());
    return InstallationPhase();
}

TStatus TYBExtractorSL::CleanUpPhase()
{
    YB_TRY(CallHook(hkBeforeDeleteTempFiles));
    YB_TRY(DeleteTempFiles());
    YB_TRY(CallHook(hkAfterDeleteTempFiles));
    return CallHook(hkBeforeTerminate);
}

TStatus TYBExtractorSL::Reported(TStatus status)
{
    if (!status.Failed())
        return status;
    if (LastError().Is(TErrorKind::SilentAbort))
        return TStatus::Failure();  // a hook's decision, or a problem its step has logged: the run ends here
    Run.ReportRunError(TakeError().Message);
    return TStatus::Declined();
}

TStatus TYBExtractorSL::SaveUninstallInfo()
{
    // A folder made for the information file inside the product's own folders goes with the
    // product, as every other folder the run made; one outside them stays for the maker's
    // other products.
    const bool recorded = InRecordedFolder(UninstallInfoPath);
    YB_TRY(MakeFolders(FolderPart(UninstallInfoPath), "uninstall folder", recorded ? &Uninstall.FolderList : nullptr));
    return Uninstall.SaveUninstallInfo(UninstallInfoPath);
}

TStatus TYBExtractorSL::Execute()
{
    // An error that no step handled is told once, here, and the run still cleans up.
    TStatus outcome = Reported(RunPhases());
    if (outcome.Failed())
        return outcome;
    YB_TRY(CleanUpPhase());
    // The self-copy first: the information file lists it when it lies in the product.
    if (HeaderSL().SelfCopy)
        RegisterSelfCopy();
    if (outcome && HasFlag(pfUninstall)) {
        outcome = Reported(SaveUninstallInfo());
        if (outcome.Failed())
            return outcome;
    }
    const bool result = static_cast<bool>(outcome);
    // A silent run always ends its log with how it went when it failed, so that the failure
    // is on record even where the package asks for no closing message.
    if (Run.SilentMode() && (!result || !HasFlag(pfNoFinalMessage)))
        Run.LogRunEnd(result);
    else if (!HasFlag(pfNoFinalMessage))
        ShowMessageDlg("Information", result ? kSetupCompletedText : kSetupAbortedText, GetMessage(msgOK));
    return outcome;
}
