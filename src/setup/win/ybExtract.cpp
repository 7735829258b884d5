#include "setup/win/ybExtract.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "crypto/qxStream.h"
#include "dialogs/win/ybDialogs.h"
#include "dialogs/win/ybFolderDlg.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"
#include "setup/ybDecode.h"
#include "install/NameRules.h"
#include "setup/ybStrings.h"
#include "setup/ybTypes.h"
#include "rtl/win/MessagePump.h"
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

// The log title of a package file that could not be written.
const char* const kExtractFilesTitle = "Setup Extract Files Code 261";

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
        const DWORD attributes = GetFileAttributesW(Wide(path));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return "\"" + path + "\" is a file";
        if (at == std::string::npos)
            return std::string();
    }
}

}  // namespace

TYBExtractor::~TYBExtractor() = default;

TStatus TYBExtractor::CheckMessageTable() const
{
    if (Messages.Count() < msgLineCount)
        return Raise(TErrorKind::ListError, Format("The package's message table has no line %d (it has %d lines)",
                                                   Messages.Count(), Messages.Count()));
    return TStatus::Success();
}

TStatus TYBExtractor::PrepareEntry(std::string& path, const TFileInfo&)
{
    CreateFolderTree(FolderPart(path));
    return TStatus::Success();
}

bool TYBExtractor::ReplaceAtNextStart(const std::string&, const std::string&)
{
    return false;
}

TStatus TYBExtractor::PlaceDecodedFile(const std::string& decoded, std::string& path)
{
    // A file that another program holds open may wait beside it for the next start.
    const TResult<bool> moved = MoveOverTarget(decoded, path, [&] { return ReplaceAtNextStart(decoded, path); });
    YB_TRY(moved);
    if (!*moved)
        path = decoded;  // the replacement waits for the next start, which the run tells
    return TStatus::Success();
}

void TYBExtractor::EntryExtracted(const std::string&, const TFileInfo&) {}

std::unique_ptr<TYBHeader> TYBExtractor::CreateHeader()
{
    return std::make_unique<TYBHeader>(FromCodePage);
}

std::string TYBExtractor::GetEntryPath(int index)
{
    return AppendPath(plan_.TargetFolder, Header->Files[static_cast<size_t>(index)]->Name);
}

bool TYBExtractor::OpenPackageModule(const std::string& path)
{
    if (path.empty()) {
        packageModule_ = GetModuleHandleW(nullptr);
        return true;
    }
    loadedModule_.Reset(LoadLibraryExW(Wide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    packageModule_ = loadedModule_.Get();
    return loadedModule_.Valid();
}

bool TYBExtractor::ReadHeader()
{
    const bool read = Header->LoadFromStream(*packageStream_);
    // The flags come first: a table damaged after them is logged, never shown in a box that
    // nobody answers in a silent run.
    Run.PackageAsksSilence((Header->Flags & pfSilent) != 0);
    return read;
}

bool TYBExtractor::DataFitsPackage() const
{
    int64_t total = 0;
    for (const auto& entry : Header->Files)
        total += entry->StoredSize;
    const TResult<int64_t> left = BytesLeft(*packageStream_);
    if (!left) {
        DiscardError();  // told by the caller as a package that cannot be used
        return false;
    }
    return total <= *left;
}

TStatus TYBExtractor::LoadPackage(TStream& stream)
{
    packageStream_ = &stream;
    bool ok = ReadHeader();
    if (ok) {
        std::string messages;
        ok = static_cast<bool>(ReadStreamString(stream, messages));
        if (ok) {
            Messages.SetText(FromCodePage(messages));
            ok = Messages.Count() > 0 && DataFitsPackage();
        } else {
            DiscardError();  // told below as a package that cannot be used
        }
    }
    if (!ok) {
        if (Run.SilentMode())
            return Run.LogMessage(8, "Initialization Code 258", "Error");
        ShowMessageBox(nullptr, kInvalidPackageText, "Error", MB_ICONERROR | MB_SETFOREGROUND | MB_OK);
        return TStatus::Declined();
    }
    return CheckTargetFolderSwitch();
}

TStatus TYBExtractor::CheckTargetFolderSwitch() const
{
    if (!Run.Switches().HasTargetFolder)
        return TStatus::Success();
    const std::string& folder = Run.Switches().TargetFolder;
    std::string refusal = TargetFolderRefusal(folder);
    if (refusal.empty())
        refusal = FileInTheWay(StripTrailingBackslash(folder));
    if (refusal.empty())
        return TStatus::Success();
    const std::string text = "The target folder \"" + folder + "\" given with /D= is refused: " + refusal + ".";
    if (Run.SilentMode())
        return Run.LogMessage(8, kCommandLineTitle, text);
    return Raise(text);
}

TStatus TYBExtractor::Welcome()
{
    const std::string text = ConvertLineBreaks(GetMessage(msgWelcomeText));
    if (text.empty() || text == ".")
        return TStatus::Success();
    if (Run.SilentMode()) {
        Run.AppendLogEntry(0, "Welcome Message Code 259", text);
        return TStatus::Success();
    }
    const bool proceed =
        ShowMessageBox(nullptr, text, GetMessage(msgWelcomeCaption), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    return proceed ? TStatus::Success() : TStatus::Declined();
}

TStatus TYBExtractor::AskPassword()
{
    if (!HasFlag(*Header, pfEncrypted)) {
        plan_.Password.clear();
        return TStatus::Success();
    }
    if (Run.Switches().HasPasswordFile) {
        const TStatus taken = PasswordFromFile();
        if (!taken.WasDeclined())
            return taken;
    }
    // Started with /S, the run has nobody to type the password.
    if (Run.SilentSwitch())
        return Run.LogMessage(8, kPasswordTitle, kPasswordNeededText);
    const bool typed = RunPasswordDlg(GetMessage(msgPasswordCaption), GetMessage(msgPasswordPrompt),
                                      GetMessage(msgWrongPassword), GetMessage(msgOK), GetMessage(msgCancel),
                                      [this](const std::string& text) { return CheckPassword(text); });
    return typed ? TStatus::Success() : TStatus::Declined();
}

TStatus TYBExtractor::PasswordFromFile()
{
    std::string password;
    if (!ReadPasswordFile(Run.Switches().PasswordFile, password)) {
        if (Run.SilentMode()) {
            const TError error = TakeError();
            return Run.LogMessage(8, kPasswordTitle, error.Message);
        }
        return TStatus::Failure();
    }
    if (PasswordMatchesCheckBlock(Header->CheckBlock, kCheckBlockSize, Header->CheckLength, password)) {
        plan_.Password = password;
        return TStatus::Success();
    }
    if (Run.SilentMode())
        return Run.LogMessage(8, kPasswordTitle, kWrongPasswordFileText);
    return TStatus::Declined();
}

bool TYBExtractor::CheckPassword(const std::string& text)
{
    // The package's key is the password's bytes in the ANSI code page; a character the code
    // page lacks cannot be part of it.
    std::string bytes;
    if (ToCodePage(text, bytes) &&
        PasswordMatchesCheckBlock(Header->CheckBlock, kCheckBlockSize, Header->CheckLength, bytes)) {
        plan_.Password = bytes;
        return true;
    }
    MessageBeep(1);
    return false;
}

TStatus TYBExtractor::SelectTargetFolder()
{
    if (!HasFlag(*Header, pfAskFolder) || Run.SilentMode())
        return TStatus::Success();
    for (;;) {
        PumpMessages();
        if (BrowseForFolder(nullptr, GetMessage(msgFolderCaption), GetMessage(msgFolderPrompt), GetMessage(msgOK),
                            GetMessage(msgCancel), plan_.TargetFolder))
            break;
        if (ShowMessageBox(nullptr, GetMessage(msgCancelFolder), GetMessage(msgSetupName), MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
            return TStatus::Declined();
    }
    std::string& folder = plan_.TargetFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    const std::string& pattern = GetMessage(msgNumberedFolder);
    if (HasFlag(*Header, pfNumberedFolder) && !pattern.empty()) {
        int n = 1;
        while (FolderExists(folder + FormatNumberedFolder(pattern, n)))
            ++n;
        folder += FormatNumberedFolder(pattern, n) + "\\";
    }
    return TStatus::Success();
}

TStatus TYBExtractor::ExtractWithProgress()
{
    if (Run.SilentMode())
        return ExtractFiles(nullptr);
    TProgressDlg dialog(nullptr, GetMessage(msgSetupName), GetMessage(msgProgressText), GetMessage(msgCancel),
                        [this](TProgressDlg& shown) {
                            TDialogProgress progress(shown);
                            return ExtractFiles(&progress);
                        });
    return dialog.ShowModal();
}

TStatus TYBExtractor::SkipEntryData(const TFileInfo& entry)
{
    return packageStream_->Seek(entry.StoredSize, soCurrent).Status();
}

TEntryDecoder& TYBExtractor::Decoder()
{
    if (!decoder_ || decoder_->Password() != plan_.Password)
        decoder_ = std::make_unique<TEntryDecoder>(plan_.Password);
    return *decoder_;
}

TStatus TYBExtractor::DecodeEntryFile(TFileStream& file, const TFileInfo& entry, bool& dataRead)
{
    // The entry is decoded where it lies in the package, piece by piece; whatever happens,
    // the package stream goes on after its data.
    const TResult<int64_t> start = packageStream_->Position();
    YB_TRY(start);
    const int64_t next = *start + entry.StoredSize;
    dataRead = true;
    TStreamWindow data(*packageStream_, entry.StoredSize);
    const bool decoded = static_cast<bool>(Decoder().Decode(data, file, entry));
    if (!packageStream_->SetPosition(next) || !decoded)
        return TStatus::Failure();
    return file.Close();
}

namespace {

// Opens the file made new at path; false where something stands already (or the system
// refuses: the way through a temporary file then tells why).
bool CreateNewFile(TFileStream& file, const std::string& path)
{
    if (file.Open(path, TFileMode::CreateNew, TFileShare::Exclusive))
        return true;
    DiscardError();
    return false;
}

}  // namespace

// An entry whose file is not there yet is decoded straight into its place. Otherwise it is
// decoded into a file of its own beside the target and takes the target's place only once it
// is complete. Either way an entry that fails leaves the installed file as it was, and no file
// cut short. Folders made for an entry that fails go again.
TStatus TYBExtractor::WriteEntry(std::string& path, const TFileInfo& entry, bool& dataRead)
{
    const std::string refusal = EntryNameRefusal(entry.Name);
    if (!refusal.empty())
        return Raise("The file name \"" + entry.Name + "\" is refused: " + refusal + ".");
    TCreatedFolders createdFolders;
    std::string written;
    if (WriteEntryFile(path, entry, dataRead, written))
        return TStatus::Success();
    if (!written.empty())
        RemoveFile(written);
    createdFolders.RemoveEmpty();
    return TStatus::Failure();
}

// WriteEntry's steps; written names the file made for the entry so far.
TStatus TYBExtractor::WriteEntryFile(std::string& path, const TFileInfo& entry, bool& dataRead, std::string& written)
{
    const TStatus prepared = PrepareEntry(path, entry);
    if (prepared.WasDeclined())
        return SkipEntryData(entry);
    YB_TRY(prepared);
    {
        TFileStream file;
        if (CreateNewFile(file, path)) {
            written = path;
            return DecodeEntryFile(file, entry, dataRead);
        }
    }
    YB_TRY(UniqueTempName(FolderPart(path), written));
    {
        TFileStream file;
        YB_TRY(file.Open(written, TFileMode::Create, TFileShare::Exclusive));
        YB_TRY(DecodeEntryFile(file, entry, dataRead));
    }
    return PlaceDecodedFile(written, path);
}

bool TYBExtractor::FolderKnown(const std::string& folder) const
{
    return std::find(knownFolders_.rbegin(), knownFolders_.rend(), folder) != knownFolders_.rend();
}

void TYBExtractor::NoteKnownFolder(const std::string& folder)
{
    knownFolders_.push_back(folder);
}

TStatus TYBExtractor::ExtractFiles(TProgressTarget* dialog)
{
    const int count = static_cast<int>(Header->Files.size());
    const double step = count > 0 ? 100.0 / count : 100.0;
    const bool showing = !Run.SilentMode() && dialog;
    if (showing) {
        dialog->SetPosition(RoundHalfEven(step / 2));
        PumpMessages();
    }
    const DWORD start = GetTickCount();
    bool cancelled = false;
    for (int i = 0; i < count;) {
        const TFileInfo& entry = *Header->Files[static_cast<size_t>(i)];
        // Each entry starts with its data still in the package stream, so that Retry and
        // Ignore are offered for every entry whose data has not been taken yet.
        bool dataRead = false;
        if (!Run.SilentMode())
            PumpMessages();
        std::string path = GetEntryPath(i);
        if (!WriteEntry(path, entry, dataRead)) {
            const TStatus answer = AnswerEntryError(path, entry, dataRead, i);
            if (answer.Failed())
                return answer;
            if (answer)
                continue;
            cancelled = true;
            break;
        }
        if (showing) {
            cancelled = !dialog->SetPosition(RoundHalfEven((i + 1) * step));
            PumpMessages();
        }
        if (cancelled)
            break;
        EntryExtracted(path, entry);
        ++i;
    }
    if (Run.SilentMode() || !dialog)
        return TStatus::Success();
    if (!cancelled)
        FinishProgress(dialog, start);
    dialog->CloseProgress(!cancelled);
    return TStatus::Success();
}

// The entry at index failed: its error is told, and the answer says how to go on (Retry the
// same entry, Ignore it and go to the next, or stop: declined). Silent runs end here.
TStatus TYBExtractor::AnswerEntryError(const std::string& path, const TFileInfo& entry, bool dataRead, int& index)
{
    const TError error = TakeError();
    // Folders made for the entry have gone again, and others may have gone meanwhile.
    knownFolders_.clear();
    const std::string text = WithCause(ExtractionErrorText(path), error.Message);
    if (Run.SilentMode())
        return Run.LogMessage(8, kExtractFilesTitle, text);
    const int answer = ShowMessageBox(nullptr, text, "Error",
                                      MB_ICONERROR | MB_SETFOREGROUND | (dataRead ? MB_OKCANCEL : MB_ABORTRETRYIGNORE));
    if (answer == IDRETRY)
        return TStatus::Success();
    if (answer != IDIGNORE)
        return TStatus::Declined();
    Run.LogSkippedFile(kExtractFilesTitle, path, text);
    ++index;
    return SkipEntryData(entry);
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
