#include "setup/win/ybExtract.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "crypto/qxStream.h"
#include "dialogs/win/ybDialogs.h"
#include "dialogs/win/ybFolderDlg.h"
#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "setup/ybDecode.h"
#include "setup/ybStrings.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

namespace {

// The progress dialog as the extraction loop sees it.
class TDialogProgress : public TProgressTarget {
public:
    explicit TDialogProgress(TProgressDlg& dialog) : dialog_(dialog) {}
    bool SetPosition(int percent) override { return dialog_.SetPosition(percent); }
    void CloseProgress(bool success) override { dialog_.CloseProgress(success); }

private:
    TProgressDlg& dialog_;
};

bool HasFlag(const TYBHeader& header, uint16_t flag)
{
    return (header.Flags & flag) != 0;
}

// A file standing where the folder or one of its parents would be; empty when none does.
std::string FileInTheWay(const std::string& folder)
{
    // A share is not looked at itself: only the folders below it.
    size_t at = folder.compare(0, 2, "\\\\") == 0 ? folder.find('\\', folder.find('\\', 2) + 1) : folder.find('\\', 3);
    for (;; at = folder.find('\\', at + 1)) {
        const std::string path = folder.substr(0, at);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return "\"" + path + "\" is a file";
        if (at == std::string::npos)
            return std::string();
    }
}

}  // namespace

TYBExtractor::~TYBExtractor()
{
    if (OwnsModule && PackageModule)
        FreeLibrary(PackageModule);
}

std::string TYBExtractor::GetMessage(int index) const
{
    if (index < 0 || index >= Messages.Count())
        throw EListError(Format("The package's message table has no line %d (it has %d lines)", index,
                                Messages.Count()));
    return Messages[index];
}

bool TYBExtractor::PrepareEntry(std::string& path, const TFileInfo&)
{
    CreateFolderTree(FolderPart(path));
    return true;
}

void TYBExtractor::PrepareTargetFile(std::string& path)
{
    if (FileExists(path) && !SetArchiveAttributeOnly(path))
        RaiseLastOSError("Cannot clear the attributes of \"" + path + "\"");
}

bool TYBExtractor::ReplaceAtNextStart(const std::string&, const std::string&)
{
    return false;
}

void TYBExtractor::PlaceDecodedFile(const std::string& decoded, std::string& path)
{
    PrepareTargetFile(path);
    if (MoveFileExA(decoded.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return;
    const DWORD error = GetLastError();
    // A file that another program holds open may wait beside it for the next start.
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    if (!held || !FileExists(path) || !ReplaceAtNextStart(decoded, path))
        RaiseOSError("Cannot replace \"" + path + "\" by the new file", error);
    path = decoded;
}

void TYBExtractor::EntryExtracted(const std::string&, const TFileInfo&) {}

std::unique_ptr<TYBHeader> TYBExtractor::CreateHeader()
{
    return std::make_unique<TYBHeader>();
}

std::string TYBExtractor::GetEntryPath(int index)
{
    return AppendPath(TargetFolder, Header->Files.at(static_cast<size_t>(index))->Name);
}

bool TYBExtractor::OpenPackageModule(const std::string& path)
{
    if (path.empty()) {
        PackageModule = GetModuleHandleA(nullptr);
        return true;
    }
    PackageModule = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    OwnsModule = PackageModule != nullptr;
    return OwnsModule;
}

bool TYBExtractor::ReadHeader()
{
    return Header->LoadFromStream(*PackageStream);
}

bool TYBExtractor::DataFitsPackage() const
{
    int64_t total = 0;
    for (const auto& entry : Header->Files)
        total += entry->StoredSize;
    return total <= PackageStream->Size() - PackageStream->Position();
}

bool TYBExtractor::LoadPackage(TStream& stream)
{
    PackageStream = &stream;
    bool ok = ReadHeader();
    if (ok) {
        try {
            Messages.SetText(ReadStreamString(stream));
            ok = Messages.Count() > 0 && DataFitsPackage();
        } catch (const EError&) {
            ok = false;
        }
    }
    if (!ok) {
        if (SilentMode)
            LogMessage(8, "Initialization Code 258", "Error");
        MessageBoxA(nullptr, kInvalidPackageText, "Error", MB_ICONERROR | MB_SETFOREGROUND | MB_OK);
        return false;
    }
    CheckTargetFolderSwitch();
    return true;
}

void TYBExtractor::CheckTargetFolderSwitch() const
{
    if (!Switches.HasTargetFolder)
        return;
    const std::string& folder = Switches.TargetFolder;
    std::string refusal = TargetFolderRefusal(folder);
    if (refusal.empty())
        refusal = FileInTheWay(StripTrailingBackslash(folder));
    if (refusal.empty())
        return;
    const std::string text = "The target folder \"" + folder + "\" given with /D= is refused: " + refusal + ".";
    if (SilentMode)
        LogMessage(8, kCommandLineTitle, text);
    throw EError(text);
}

bool TYBExtractor::Welcome()
{
    const std::string text = ConvertLineBreaks(GetMessage(msgWelcomeText));
    if (text.empty() || text == ".")
        return true;
    if (SilentMode) {
        LogMessage(0, "Welcome Message Code 259", text);
        return true;
    }
    return MessageBoxA(nullptr, text.c_str(), GetMessage(msgWelcomeCaption).c_str(), MB_OKCANCEL | MB_ICONQUESTION) ==
           IDOK;
}

bool TYBExtractor::AskPassword()
{
    if (!HasFlag(*Header, pfEncrypted)) {
        Password.clear();
        return true;
    }
    if (Switches.HasPasswordFile && PasswordFromFile())
        return true;
    // Started with /S, the run has nobody to type the password.
    if (SilentSwitch)
        LogMessage(8, kPasswordTitle, kPasswordNeededText);
    return RunPasswordDlg(GetMessage(msgPasswordCaption), GetMessage(msgPasswordPrompt),
                          GetMessage(msgWrongPassword), GetMessage(msgOK), GetMessage(msgCancel),
                          [this](const std::string& text) { return CheckPassword(text); });
}

bool TYBExtractor::PasswordFromFile()
{
    std::string password;
    try {
        password = ReadPasswordFile(Switches.PasswordFile);
    } catch (const EError& error) {
        if (SilentMode)
            LogMessage(8, kPasswordTitle, error.what());
        throw;
    }
    if (PasswordMatchesCheckBlock(Header->CheckBlock, kCheckBlockSize, Header->CheckLength, password)) {
        Password = password;
        return true;
    }
    if (SilentMode)
        LogMessage(8, kPasswordTitle, kWrongPasswordFileText);
    return false;
}

bool TYBExtractor::CheckPassword(const std::string& text)
{
    if (PasswordMatchesCheckBlock(Header->CheckBlock, kCheckBlockSize, Header->CheckLength, text)) {
        Password = text;
        return true;
    }
    MessageBeep(1);
    return false;
}

bool TYBExtractor::SelectTargetFolder()
{
    if (!HasFlag(*Header, pfAskFolder) || SilentMode)
        return true;
    for (;;) {
        PumpMessages();
        if (BrowseForFolder(nullptr, GetMessage(msgFolderCaption), GetMessage(msgFolderPrompt), GetMessage(msgOK),
                            GetMessage(msgCancel), TargetFolder))
            break;
        if (MessageBoxA(nullptr, GetMessage(msgCancelFolder).c_str(), GetMessage(msgSetupName).c_str(),
                        MB_YESNO | MB_ICONQUESTION) == IDYES)
            return false;
    }
    if (!TargetFolder.empty() && TargetFolder.back() != '\\')
        TargetFolder += '\\';
    const std::string pattern = GetMessage(msgNumberedFolder);
    if (HasFlag(*Header, pfNumberedFolder) && !pattern.empty()) {
        int n = 1;
        while (FolderExists(TargetFolder + FormatNumberedFolder(pattern, n)))
            ++n;
        TargetFolder += FormatNumberedFolder(pattern, n) + "\\";
    }
    return true;
}

bool TYBExtractor::ExtractWithProgress()
{
    if (SilentMode) {
        ExtractFiles(nullptr);
        return true;
    }
    TProgressDlg dialog(nullptr, GetMessage(msgSetupName), GetMessage(msgProgressText), GetMessage(msgCancel),
                        [this](TProgressDlg& shown) {
                            TDialogProgress progress(shown);
                            ExtractFiles(&progress);
                        });
    return dialog.ShowModal();
}

void TYBExtractor::SkipEntryData(const TFileInfo& entry)
{
    PackageStream->Seek(entry.StoredSize, soCurrent);
}

TEntryDecoder& TYBExtractor::Decoder()
{
    if (!decoder_ || decoder_->Password() != Password)
        decoder_ = std::make_unique<TEntryDecoder>(Password);
    return *decoder_;
}

void TYBExtractor::DecodeEntryFile(TFileStream& file, const TFileInfo& entry, bool& dataRead)
{
    // The entry is decoded where it lies in the package, piece by piece; whatever happens,
    // the package stream goes on after its data.
    const int64_t next = PackageStream->Position() + entry.StoredSize;
    dataRead = true;
    try {
        TStreamWindow data(*PackageStream, entry.StoredSize);
        Decoder().Decode(data, file, entry);
    } catch (...) {
        PackageStream->SetPosition(next);
        throw;
    }
    PackageStream->SetPosition(next);
    file.Close();
}

namespace {

// The file made new at path, or nothing where something stands already (or the system
// refuses: the way through a temporary file then tells why).
std::unique_ptr<TFileStream> CreateNewFile(const std::string& path)
{
    try {
        return std::make_unique<TFileStream>(path, TFileMode::CreateNew, TFileShare::Exclusive);
    } catch (const EOSError&) {
        return nullptr;
    }
}

}  // namespace

// An entry whose file is not there yet is decoded straight into its place. Otherwise it is
// decoded into a file of its own beside the target and takes the target's place only once it
// is complete. Either way an entry that fails leaves the installed file as it was, and no file
// cut short. Folders made for an entry that fails go again.
void TYBExtractor::WriteEntry(std::string& path, const TFileInfo& entry, bool& dataRead)
{
    const std::string refusal = EntryNameRefusal(entry.Name);
    if (!refusal.empty())
        throw EError("The file name \"" + entry.Name + "\" is refused: " + refusal + ".");
    TCreatedFolders createdFolders;
    std::string written;
    try {
        if (!PrepareEntry(path, entry)) {
            SkipEntryData(entry);
            return;
        }
        if (const auto file = CreateNewFile(path)) {
            written = path;
            DecodeEntryFile(*file, entry, dataRead);
            return;
        }
        written = UniqueTempName(FolderPart(path));
        {
            TFileStream file(written, TFileMode::Create, TFileShare::Exclusive);
            DecodeEntryFile(file, entry, dataRead);
        }
        PlaceDecodedFile(written, path);
    } catch (...) {
        if (!written.empty())
            RemoveFile(written);
        createdFolders.RemoveEmpty();
        throw;
    }
}

bool TYBExtractor::FolderKnown(const std::string& folder) const
{
    return std::find(knownFolders_.rbegin(), knownFolders_.rend(), folder) != knownFolders_.rend();
}

void TYBExtractor::NoteKnownFolder(const std::string& folder)
{
    knownFolders_.push_back(folder);
}

void TYBExtractor::ExtractFiles(TProgressTarget* dialog)
{
    const int count = static_cast<int>(Header->Files.size());
    const double step = count > 0 ? 100.0 / count : 100.0;
    const bool showing = !SilentMode && dialog;
    if (showing) {
        dialog->SetPosition(RoundHalfEven(step / 2));
        PumpMessages();
    }
    const DWORD start = GetTickCount();
    bool cancelled = false;
    for (int i = 0; i < count;) {
        const TFileInfo& entry = *Header->Files[static_cast<size_t>(i)];
        std::string path;
        // Each entry starts with its data still in the package stream, so that Retry and
        // Ignore are offered for every entry whose data has not been taken yet.
        bool dataRead = false;
        try {
            if (!SilentMode)
                PumpMessages();
            path = GetEntryPath(i);
            WriteEntry(path, entry, dataRead);
            if (showing) {
                cancelled = !dialog->SetPosition(RoundHalfEven((i + 1) * step));
                PumpMessages();
            }
            if (cancelled)
                break;
            EntryExtracted(path, entry);
            ++i;
        } catch (const std::exception& error) {
            // Folders made for the entry have gone again, and others may have gone meanwhile.
            knownFolders_.clear();
            const std::string text = WithCause(ExtractionErrorText(path), error.what());
            if (SilentMode)
                LogMessage(8, "Setup Extract Files Code 261", text);
            const int answer =
                MessageBoxA(nullptr, text.c_str(), "Error",
                            MB_ICONERROR | MB_SETFOREGROUND | (dataRead ? MB_OKCANCEL : MB_ABORTRETRYIGNORE));
            if (answer == IDIGNORE) {
                SkipEntryData(entry);
                ++i;
            } else if (answer != IDRETRY) {
                cancelled = true;
                break;
            }
        }
    }
    if (SilentMode || !dialog)
        return;
    if (!cancelled)
        FinishProgress(dialog, start);
    dialog->CloseProgress(!cancelled);
}

void TYBExtractor::FinishProgress(TProgressTarget* dialog, DWORD start)
{
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed < 1200) {
        dialog->SetPosition(95);
        WaitWithPump(static_cast<int32_t>(1200 - elapsed), PumpMessages);
    }
    dialog->SetPosition(100);
    WaitWithPump(500, PumpMessages);
}
