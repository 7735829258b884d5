#include "setup/win/ybExtractSL.h"

#include <shellapi.h>

#include <cstring>

#include "dialogs/win/ybDialogsSL.h"
#include "install/win/qxWinUtils.h"
#include "dialogs/win/ybDialogObj.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "setup/win/ybResUtils.h"
#include "setup/ybStrings.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

namespace {

std::string ProgramPath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0);
}

// Copies text into a hook buffer of size characters, cut to leave room for its NUL.
void CopyToBuffer(char* buffer, int size, const std::string& text)
{
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string FromBuffer(const char* buffer, int size)
{
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(size)));
}

// Keeps the file from being written to while the system loads it.
TFileHandle DenyWrites(const std::string& path)
{
    return TFileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TYBExtractorSL::~TYBExtractorSL()
{
    ClientDll.Handle.Reset();
    ClientDll.Loaded = false;
    if (ResLibLoaded) {
        FreeLibrary(DialogModule);
        DialogModule = GetModuleHandleA(nullptr);
        RemoveFile(ResLibPath);
    }
    if (!ClientDllPath.empty())
        RemoveFile(ClientDllPath);
    if (!privateFolder_.empty())
        RemoveFolder(privateFolder_);
}

const std::string& TYBExtractorSL::PrivateFolder()
{
    if (privateFolder_.empty())
        privateFolder_ = CreatePrivateTempFolder();
    return privateFolder_;
}

std::unique_ptr<TYBHeader> TYBExtractorSL::CreateHeader()
{
    return std::make_unique<TYBHeaderSL>(ExpandMacros);
}

bool TYBExtractorSL::LoadPackage(TStream& stream)
{
    if (!TYBExtractor::LoadPackage(stream))
        return false;
    // Both DLLs travel zlib-compressed and never encrypted. They go into a folder made for
    // this run, not straight into the shared temporary folder, where another program could
    // have planted a file of the same name.
    TFileInfo resource;
    resource.Compressed = true;
    bool ok = true;
    if (HasFlag(pfCustomDialogs)) {
        ResLibPath = AppendPath(PrivateFolder(), "ResLib.Dll");
        TempFiles.Add(ResLibPath);
        ExtractResourceToFile(PackageModule, "DIALOGS", ResLibPath, resource, std::string());
        TFileHandle guard = DenyWrites(ResLibPath);
        HMODULE library = LoadLibraryA(ResLibPath.c_str());
        ok = library != nullptr;
        if (ok)
            DialogModule = library;
        ResLibLoaded = ok;
    }
    if (ok && HasFlag(pfClientDll)) {
        ClientDllPath = AppendPath(PrivateFolder(), "qxseClient.Dll");
        ExtractResourceToFile(PackageModule, "CLIENT_DLL", ClientDllPath, resource, std::string());
        TFileHandle guard = DenyWrites(ClientDllPath);
        ok = ClientDll.Load(ClientDllPath);
    }
    return ok;
}

bool TYBExtractorSL::Welcome()
{
    std::string text = ConvertLineBreaks(GetMessage(msgWelcomeText));
    if (text.empty())
        return true;
    const std::string product = GetMessage(msgProductName), setup = GetMessage(msgSetupName);
    text = ReplacePlaceholders(text, product, setup);
    const std::string caption = ReplacePlaceholders(GetMessage(msgWelcomeCaption), product, setup);
    if (SilentMode) {
        LogMessage(0, "Welcome Message Code 262", text);
        return true;
    }
    return RunConfirmDlg(caption, text, GetMessage(msgYes), GetMessage(msgNo));
}

bool TYBExtractorSL::SelectTargetFolder()
{
    if (HasFlag(pfDefaultFolder)) {
        TargetFolder = ExpandMacros(HeaderSL().DefaultFolder);
        if (TargetFolder.find(':') == std::string::npos)
            TargetFolder = AppendPath(FolderPart(ProgramPath()), TargetFolder);
        CreateFolderTree(TargetFolder);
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
    const TFileInfo& entry = *Header->Files.at(static_cast<size_t>(index));
    const std::string* folder = EntryTargetFolder(entry);
    return AppendPath(folder ? *folder : TargetFolder, entry.Name);
}

bool TYBExtractorSL::PrepareEntry(std::string& path, const TFileInfo& entry)
{
    if (HasFlag(pfClientDll)) {
        char buffer[TClientDll::kPathBufferSize];
        CopyToBuffer(buffer, TClientDll::kBufferSize + 1, path);
        if (!ClientDll.MapFileName(buffer))
            return false;
        path = FromBuffer(buffer, TClientDll::kBufferSize);
    }
    const std::string* folder = EntryTargetFolder(entry);
    if (folder && !FolderKnown(*folder)) {
        const bool created = RecordsForUninstall(entry.FolderIndex) ? ForceFolders(*folder, &Uninstall.FolderList)
                                                                    : CreateFolderTree(*folder);
        if (!created)
            RaiseLastOSError("Cannot create the folder \"" + *folder + "\"");
        NoteKnownFolder(*folder);
    }
    // Subfolders named in the entry's name too: without them the file could not be written.
    const std::string parent = FolderPart(path);
    if (!FolderKnown(parent)) {
        if (!CreateFolderTree(parent))
            RaiseLastOSError("Cannot create the folder \"" + parent + "\"");
        NoteKnownFolder(parent);
    }
    return true;
}

bool TYBExtractorSL::ReplaceAtNextStart(const std::string& decoded, const std::string& target)
{
    LockedTempFiles.Add(decoded);
    LockedTargets.Add(target);
    return true;
}

bool TYBExtractorSL::RecordsForUninstall(int32_t folderIndex) const
{
    const TYBHeaderSL& header = static_cast<const TYBHeaderSL&>(*Header);
    const uint32_t bit = static_cast<uint32_t>(folderIndex) % 32;
    return !header.TargetFolders.Empty() && (header.FolderMask >> bit & 1) != 0;
}

void TYBExtractorSL::EntryExtracted(const std::string& path, const TFileInfo& entry)
{
    const TYBHeaderSL& header = HeaderSL();
    if (RecordsForUninstall(entry.FolderIndex))
        Uninstall.FileList.Add(path);
    if (header.SetFileTime)
        SetFileTimes(path, header.FileTime, 0, header.FileTime);
}

bool TYBExtractorSL::AcceptLicense()
{
    CallHook(hkBeforeAcceptLicense);
    const std::string license = GetMessage(msgLicense);
    bool result = true;
    if (!license.empty()) {
        if (SilentMode)
            LogMessage(0, "Accept License Code 263", "License Accepted");
        else
            result = RunLicenseDlg(ConvertLineBreaks(license));
    }
    CallHook(hkAfterAcceptLicense);
    return result;
}

bool TYBExtractorSL::PrepareUninstall()
{
    if (!HasFlag(pfUninstall))
        return true;
    const TYBHeaderSL& header = HeaderSL();
    const std::string product = GetMessage(msgProductName);
    Uninstall.ProductTitle = product;
    Uninstall.IconText = header.UninstallIcon;
    Uninstall.AfterUninstallCmd = ExpandMacros(header.AfterUninstallCommand);
    Uninstall.AfterUninstallArgs = ExpandMacros(header.AfterUninstallParams);
    UninstallInfoPath = AppendPath(ExpandMacros(header.UninstallDir), product + ".del");
    return true;
}

bool TYBExtractorSL::RemoveEarlierVersions()
{
    const std::string product = GetMessage(msgProductName);
    for (const std::string& earlier : HeaderSL().EarlierProducts) {
        const std::string name = ReplaceAll(earlier, "<ProductName>", product);
        const std::string command = Uninstall.FindUninstallCommand(name);
        if (!command.empty()) {
            const std::string question = ReplaceAll(kRemoveEarlierQuestion, "%s", name);
            if (SilentMode)
                LogMessage(8, "Setup Message Code 262", question);
            if (RunConfirmDlg(GetMessage(msgSetupName), question, GetMessage(msgYes), GetMessage(msgNo))) {
                PumpMessages();
                RunProgram(std::string(), command, SW_SHOWNORMAL, false);
            }
        }
        PumpMessages();
    }
    return true;
}

bool TYBExtractorSL::SetupComponents()
{
    return true;
}

bool TYBExtractorSL::ProcessSetupInf()
{
    const int16_t index = HeaderSL().SetupInfIndex;
    if (index == -1)
        return true;
    const int count = static_cast<int>(Header->Files.size());
    if (index < 0 || index >= count)
        throw EError(Format("The setup INF file is entry %d of the package, which has %d entries", index, count));
    const std::string path = GetEntryPath(index);
    if (!SetupInf.ProcessInfFile(path))
        throw EError(WithCause("Cannot apply the setup INF file \"" + path + "\"", SetupInf.Failure));
    return true;
}

bool TYBExtractorSL::FinishExtraction()
{
    CallHook(hkBeforeExecuteCommand);
    const TYBHeaderSL& header = HeaderSL();
    if (!LockedTempFiles.Empty()) {
        ReplaceAtReboot(LockedTempFiles, &LockedTargets);
        if (SilentMode)
            LogMessage(0, "Locked Files Code 260", ConvertLineBreaks(kLockedFilesNotice));
        else
            ShowMessageDlg("Information", ConvertLineBreaks(kLockedFilesNotice), GetMessage(msgOK));
    } else if (HasFlag(pfRunCommand)) {
        const std::string command = ExpandMacros(header.RunCommand), parameters = ExpandMacros(header.RunParams);
        if (HasFlag(pfRunWithRunner))
            RunProgram(command, parameters, SW_SHOWNORMAL, false);
        else
            ShellExecuteA(nullptr, "open", command.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    }
    CallHook(hkAfterExecuteCommand);
    return true;
}

bool TYBExtractorSL::DeleteTempFiles()
{
    CallHook(hkBeforeDeleteTempFiles);
    const TYBHeaderSL& header = HeaderSL();
    if (HasFlag(pfDeleteTempFolder) && header.TempFolderIndex != -1)
        for (int i = 0; i < static_cast<int>(header.Files.size()); ++i)
            if (header.Files[static_cast<size_t>(i)]->FolderIndex == header.TempFolderIndex)
                TempFiles.Add(GetEntryPath(i));
    for (const std::string& file : TempFiles)
        RemoveFile(file);
    CallHook(hkAfterDeleteTempFiles);
    return true;
}

bool TYBExtractorSL::RegisterSelfCopy()
{
    try {
        TYBHeaderSL& header = HeaderSL();
        const std::string product = GetMessage(msgProductName);
        header.SelfCopyPath = ExpandMacros(ReplaceAll(header.SelfCopyPath, "<ProductName>", product));
        header.SelfCopyRegKey = ReplaceAll(header.SelfCopyRegKey, "<ProductName>", product);
        CreateFolderTree(FolderPart(header.SelfCopyPath));
        if (CopyFileData(ProgramPath(), header.SelfCopyPath) > 0) {
            SetFileTimes(header.SelfCopyPath, header.FileTime, 0, header.FileTime);
            TRegistryEx registry;
            registry.SetRootKey(HKEY_CURRENT_USER);
            if (registry.OpenKey(header.SelfCopyRegKey, true))
                registry.WriteString("", header.SelfCopyPath);
        }
    } catch (const std::exception& error) {
        // A self-copy that fails leaves the run's result as it is; a silent run still keeps
        // a record of it.
        if (SilentMode)
            AppendLogEntry(0, "Self Copy", error.what());
    }
    return true;
}

bool TYBExtractorSL::PreparationPhase()
{
    CallHook(hkBeforeExecute);
    CallHook(hkBeforeGetPassword);
    if (!AskPassword())
        return false;
    CallHook(hkAfterGetPassword);
    return AcceptLicense() && PrepareUninstall() && RemoveEarlierVersions();
}

bool TYBExtractorSL::TargetFolderPhase()
{
    // A folder given on the command line, or one the hook names, takes the place of the folder
    // step altogether; the hook sees the given one and has the last word.
    CopyToBuffer(ClientDll.Buffer, TClientDll::kBufferSize,
                 Switches.HasTargetFolder ? Switches.TargetFolder : TargetFolder);
    CallHook(hkBeforeGetTargetFolder);
    const std::string chosen = FromBuffer(ClientDll.Buffer, TClientDll::kBufferSize);
    if (!chosen.empty()) {
        TargetFolder = chosen;
        return true;
    }
    return SelectTargetFolder();
}

bool TYBExtractorSL::InstallationPhase()
{
    CallHook(hkAfterGetTargetFolder);
    CallHook(hkBeforeExtractFiles);
    if (!ExtractWithProgress())
        return false;
    CallHook(hkAfterExtractFiles);
    if (!SetupComponents() || !ProcessSetupInf() || !FinishExtraction())
        return false;
    CallHook(hkAfterExecute);
    return true;
}

void TYBExtractorSL::CleanUpPhase()
{
    CallHook(hkBeforeDeleteTempFiles);
    DeleteTempFiles();
    CallHook(hkAfterDeleteTempFiles);
    CallHook(hkBeforeTerminate);
}

bool TYBExtractorSL::Reported(const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const ESilentAbort&) {
        throw;  // a hook's decision, or a problem its step has logged: the run ends here
    } catch (const std::exception& error) {
        ReportRunError(error.what());
        return false;
    }
}

void TYBExtractorSL::SaveUninstallInfo()
{
    const std::string folder = FolderPart(UninstallInfoPath);
    if (!CreateFolderTree(folder))
        RaiseLastOSError("Cannot create the uninstall folder \"" + folder + "\"");
    Uninstall.SaveUninstallInfo(UninstallInfoPath);
}

bool TYBExtractorSL::Execute()
{
    // An error that no step handled is told once, here, and the run still cleans up.
    bool result = Reported([this] { return PreparationPhase() && TargetFolderPhase() && InstallationPhase(); });
    CleanUpPhase();
    if (result && HasFlag(pfUninstall))
        result = Reported([this] {
            SaveUninstallInfo();
            return true;
        });
    if (HeaderSL().SelfCopy)
        RegisterSelfCopy();
    // A silent run always ends its log with how it went when it failed, so that the failure
    // is on record even where the package asks for no closing message.
    if (SilentMode && (!result || !HasFlag(pfNoFinalMessage)))
        LogRunEnd(result);
    else if (!HasFlag(pfNoFinalMessage))
        ShowMessageDlg("Information", result ? kSetupCompletedText : kSetupAbortedText, GetMessage(msgOK));
    return result;
}
