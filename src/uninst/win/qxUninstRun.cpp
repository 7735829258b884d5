#include "uninst/win/qxUninstRun.h"

#include <windows.h>

#include "install/NameRules.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/FileNames.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "rtl/win/Registry.h"
#include "rtl/win/WideText.h"
#include "run/ybCommandLine.h"
#include "uninst/qxUninstTexts.h"
#include "uninst/win/qxUninstIdentity.h"

namespace {

const char* const kErrorTitle = "Uninstall Error";
const char* const kMessageTitle = "Uninstall Message";

HKEY RootKey(TRegRoot root)
{
    switch (root) {
    case TRegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case TRegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case TRegRoot::CurrentUser: return HKEY_CURRENT_USER;
    }
    return HKEY_CURRENT_USER;
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The registry's calls that name a key by its path follow a registry link at the end of it
// (RegDeleteKey too removes what the link leads to): the uninstaller opens every key it
// removes or changes as it is (REG_OPTION_OPEN_LINK), so that a key of the product replaced
// by a link loses the link alone.
HKEY OpenKeyAsItIs(HKEY parent, const std::string& name, REGSAM access, LONG& result)
{
    HKEY opened = nullptr;
    result = RegOpenKeyExW(parent, Wide(name), REG_OPTION_OPEN_LINK, access, &opened);
    return result == ERROR_SUCCESS ? opened : nullptr;
}

// A key opened as it is is a link when it holds where it leads: the value SymbolicLinkValue,
// of type REG_LINK.
bool IsRegistryLink(HKEY key)
{
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// The system's removal of the key open as key, with no name that could be followed again;
// looked up, as it is no part of the import libraries of every build.
LONG DeleteOpenKey(HKEY key)
{
    using TDeleteKey = LONG(WINAPI*)(HANDLE);
    using TStatusToError = ULONG(WINAPI*)(LONG);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // GetProcAddress takes the entry's name in ANSI only.
    static const auto deleteKey =
        reinterpret_cast<TDeleteKey>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDeleteKey")));
    static const auto statusToError =
        reinterpret_cast<TStatusToError>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    if (!deleteKey || !statusToError)
        return ERROR_CALL_NOT_IMPLEMENTED;
    return static_cast<LONG>(statusToError(deleteKey(key)));
}

// Removes the key name below parent with its subkeys, depth first, each opened as it is: a
// link goes through its own handle, never what it leads to. An ordinary key goes by its name,
// as the system's call takes the handles of the classes root's merged view, which the
// system's own removal by handle does not.
LONG DeleteKeyTreeAsItIs(HKEY parent, const std::string& name)
{
    LONG result;
    TKeyHandle key(OpenKeyAsItIs(parent, name, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, result));
    if (!key)
        return result;
    if (IsRegistryLink(key.Get()))
        return DeleteOpenKey(key.Get());
    for (;;) {
        wchar_t child[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        result = DeleteKeyTreeAsItIs(key.Get(), Narrow(child, static_cast<int>(length)));
        if (result != ERROR_SUCCESS)
            return result;
    }
    key.Reset();
    return RegDeleteKeyW(parent, Wide(name));
}

class TUninstaller {
public:
    TUninstaller(TUninstOutcome& outcome, TRunLog& log, const TUninstPlan& plan, const TSystemFolders& folders)
        : outcome_(outcome), log_(log)
    {
        judge_.Prepare(folders, plan.RecordedFolders);
    }

    void Run(const TUninstStep& step)
    {
        switch (step.Action) {
        case TUninstAction::RemoveFile: JudgedRemoval(step.Path, false); break;
        case TUninstAction::RemoveInfoFile: DeleteOneFile(step.Path); break;
        case TUninstAction::RemoveFolder: JudgedRemoval(step.Path, true); break;
        case TUninstAction::RemoveKey: DeleteOneKey(step); break;
        case TUninstAction::RemoveValue: DeleteOneValue(step); break;
        case TUninstAction::RunAfter: RunCommand(step); break;
        }
    }

    void Problem(const std::string& text)
    {
        outcome_.NotRemoved.push_back(text);
        log_.AppendLogEntry(8, kErrorTitle, text);
    }

    // An entry of the product stays: the run cannot finish.
    bool ProductLeft() const { return productLeft_; }

private:
    struct TLeftEntry {
        std::string Path, Cause;
    };

    // A problem that leaves a part of the product behind; path (empty for a registry entry)
    // stays for the cause given.
    void Left(const std::string& text, const std::string& path = std::string(),
              const std::string& cause = std::string())
    {
        productLeft_ = true;
        if (!path.empty())
            left_.push_back({path, cause});
        Problem(text);
    }

    // What a path is on the disk decides, not its text: a refusal is a problem of the run. The
    // entry goes through the handle it was judged on; one that could not be opened for removal
    // goes by its path, which meets the cause again and reports it (or schedules the entry).
    void JudgedRemoval(const std::string& path, bool folder)
    {
        TDiskEntry entry;
        const std::string cause = judge_.Refusal(path, entry);
        if (!cause.empty()) {
            Refused(path, cause);
            return;
        }
        if (entry.Missing)
            return;
        if (!entry.LeadsTo.empty()) {
            Refused(path, "it is a link to \"" + entry.LeadsTo + "\" that the system does not report as one, so it "
                          "cannot be removed as a link; removing it could reach what it leads to");
            return;
        }
        if (entry.Handle && (entry.IsLink || entry.IsFolder == folder))
            RemoveOpenEntry(path, entry);
        else if (entry.IsLink)
            RemoveLink(path);
        else if (folder)
            RemoveOneFolder(path);
        else
            DeleteOneFile(path);
    }

    // The link itself goes, never what it leads to: it is open without being followed.
    void RemoveOpenEntry(const std::string& path, TDiskEntry& entry)
    {
        DWORD error = MarkForRemoval(entry.Handle.Get());
        // A file the setup made read-only is still the product's.
        if (error == ERROR_ACCESS_DENIED && !entry.IsFolder && SetArchiveAttributeOnly(path))
            error = MarkForRemoval(entry.Handle.Get());
        // The entry goes as its last handle closes.
        entry.Handle.Reset();
        if (error == ERROR_SUCCESS || IsMissing(error))
            return;
        if (entry.IsLink)
            LinkNotRemoved(path, error);
        else if (entry.IsFolder)
            FolderNotRemoved(path, error);
        else
            FileNotRemoved(path, error);
    }

    void Refused(const std::string& path, const std::string& cause)
    {
        outcome_.Refused.push_back(path);
        Left("\"" + path + "\" is not removed: " + cause, path, cause);
    }

    // The link goes, never what it leads to: a folder link through the folder call, a file
    // link (or a host's link that the folder call does not take) through the file call.
    void RemoveLink(const std::string& path)
    {
        const TWideText widePath(path);
        if (RemoveDirectoryW(widePath) || DeleteFileW(widePath))
            return;
        const DWORD error = GetLastError();
        if (!IsMissing(error))
            LinkNotRemoved(path, error);
    }

    void LinkNotRemoved(const std::string& path, DWORD error)
    {
        Left(WithCause("Cannot remove the link \"" + path + "\"", OSErrorCause(error)), path, OSErrorCause(error));
    }

    void DeleteOneFile(const std::string& path)
    {
        const TWideText widePath(path);
        if (DeleteFileW(widePath))
            return;
        DWORD error = GetLastError();
        if (IsMissing(error))
            return;
        // A file the setup made read-only is still the product's.
        if (error == ERROR_ACCESS_DENIED && SetArchiveAttributeOnly(path)) {
            if (DeleteFileW(widePath))
                return;
            error = GetLastError();
        }
        FileNotRemoved(path, error);
    }

    // A file that the system would not remove goes at the next start where a program holds
    // it; otherwise it stays, with the cause.
    void FileNotRemoved(const std::string& path, DWORD error)
    {
        const std::string cause = OSErrorCause(error);
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) {
            Left(WithCause("Cannot remove the file \"" + path + "\"", cause), path, cause);
            return;
        }
        TStringList files;
        files.Add(path);
        if (!ReplaceAtReboot(files, nullptr)) {
            const TError failure = TakeError();
            Left(WithCause("Cannot remove the file \"" + path + "\"", cause) + "; " + failure.Message, path, cause);
            return;
        }
        scheduled_.Add(path);
        Problem(WithCause("The file \"" + path + "\" is in use; it will be removed at the next start", cause));
    }

    void RemoveOneFolder(const std::string& path)
    {
        if (RemoveDirectoryW(Wide(path)))
            return;
        const DWORD error = GetLastError();
        if (!IsMissing(error))
            FolderNotRemoved(path, error);
    }

    void FolderNotRemoved(const std::string& path, DWORD error)
    {
        if (error == ERROR_DIR_NOT_EMPTY) {
            KeepFolderNotEmpty(path, error);
            return;
        }
        const std::string cause = OSErrorCause(error);
        Left(WithCause("Cannot remove the folder \"" + path + "\"", cause), path, cause);
    }

    // A folder that the system calls not empty goes with its files in use at the next start,
    // stays for the files of others it holds, or stays as the product's for what the product
    // left in it.
    void KeepFolderNotEmpty(const std::string& path, DWORD error)
    {
        if (HoldsScheduledFile(path)) {
            // Empty once the files in use are gone: the folder goes with them.
            TStringList folders;
            folders.Add(path);
            if (!ReplaceAtReboot(folders, nullptr))
                DiscardError();  // the files in use are reported already; the empty folder stays
            return;
        }
        const std::string cause = ProductCauseOfFolder(path, error);
        if (!cause.empty()) {
            Left("Cannot remove the folder \"" + path + "\": " + cause, path, cause);
            return;
        }
        const std::string text = "The folder \"" + path + "\" is kept: it holds files that the product did not install";
        outcome_.Kept.push_back(text);
        log_.AppendLogEntry(0, kMessageTitle, text);
    }

    // Why a folder that the system calls not empty is still the product's: it holds only what
    // the run left, or nothing that a listing shows (an entry removed but still open in a
    // program), or what it holds cannot be listed. Empty where it holds files of others.
    std::string ProductCauseOfFolder(const std::string& path, DWORD error) const
    {
        std::vector<std::string> names;
        const DWORD listError = ListFolder(path, names);
        if (listError != ERROR_SUCCESS)
            return WithCause("it is not empty, and what it holds cannot be listed", OSErrorCause(listError));
        if (names.empty())
            return WithCause("what it held is removed but still open in a program", OSErrorCause(error));
        return LeftEntriesCause(path, names);
    }

    // The names in a folder, without "." and ".."; the system's error where it cannot be
    // listed.
    static DWORD ListFolder(const std::string& folder, std::vector<std::string>& names)
    {
        WIN32_FIND_DATAW found;
        const TFindHandle search(FindFirstFileW(Wide(StripTrailingBackslash(folder) + "\\*"), &found));
        if (!search)
            return GetLastError();
        do {
            const std::string name = Narrow(found.cFileName);
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileW(search.Get(), &found));
        const DWORD error = GetLastError();
        return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
    }

    // Where every one of the names in folder is an entry of the product that this run left,
    // why they stay; empty where one of them is not.
    std::string LeftEntriesCause(const std::string& folder, const std::vector<std::string>& names) const
    {
        std::string entries;
        for (const std::string& name : names) {
            const TLeftEntry* entry = LeftEntry(StripTrailingBackslash(folder) + "\\" + name);
            if (!entry)
                return std::string();
            entries += (entries.empty() ? "\"" : ", \"") + entry->Path + "\"" +
                       (entry->Cause.empty() ? std::string() : " (" + entry->Cause + ")");
        }
        return "it still holds what could not be removed: " + entries;
    }

    // The names listed come from the disk, in its letter case; the paths from the file.
    const TLeftEntry* LeftEntry(const std::string& path) const
    {
        for (const TLeftEntry& entry : left_)
            if (SameFileName(entry.Path, path))
                return &entry;
        return nullptr;
    }

    bool HoldsScheduledFile(const std::string& folder) const
    {
        const std::string prefix = StripTrailingBackslash(folder) + "\\";
        for (const std::string& file : scheduled_)
            if (file.size() > prefix.size() && SameText(file.substr(0, prefix.size()), prefix))
                return true;
        return false;
    }

    void DeleteOneKey(const TUninstStep& step)
    {
        const LONG result = DeleteKeyTreeAsItIs(RootKey(step.Root), step.Key);
        if (result != ERROR_SUCCESS && !IsMissing(static_cast<DWORD>(result)))
            Left(WithCause("Cannot remove the registry key \"" + StepTarget(step) + "\"",
                           OSErrorCause(static_cast<DWORD>(result))));
    }

    void DeleteOneValue(const TUninstStep& step)
    {
        LONG result;
        const TKeyHandle key(OpenKeyAsItIs(RootKey(step.Root), step.Key, KEY_QUERY_VALUE | KEY_SET_VALUE, result));
        if (!key) {
            if (!IsMissing(static_cast<DWORD>(result)))
                Left(WithCause("Cannot open the registry key \"" + std::string(RegRootName(step.Root)) + "\\" +
                                   step.Key + "\"",
                               OSErrorCause(static_cast<DWORD>(result))));
            return;
        }
        result = RegDeleteValueW(key.Get(), Wide(step.ValueName));
        if (result != ERROR_SUCCESS && !IsMissing(static_cast<DWORD>(result)))
            Left(WithCause("Cannot remove the registry value " + StepTarget(step), OSErrorCause(static_cast<DWORD>(result))));
    }

    void RunCommand(const TUninstStep& step)
    {
        const TCommandLine command = BuildCommandLine(step.Path, step.ValueName, std::string());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!StartProcess(command, false, 0, startup, process)) {
            Problem(WithCause("Cannot run \"" + command.commandLine + "\" after the removal", OSErrorCause(GetLastError())));
            return;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    TUninstOutcome& outcome_;
    TRunLog& log_;
    TStringList scheduled_;
    std::vector<TLeftEntry> left_;
    bool productLeft_ = false;
    TIdentityJudge judge_;
};

}  // namespace

TStatus MachineFolders(TSystemFolders& folders)
{
    folders = TSystemFolders();
    folders.Windows = {WindowsFolder(), SystemFolder(), QueryText([](wchar_t* buffer, DWORD size) -> DWORD {
                           return GetSystemWow64DirectoryW(buffer, size);
                       })};
    std::string programFiles, commonFiles;
    YB_TRY(ExpandMacros("<ProgramFilesDir>", programFiles));
    YB_TRY(ExpandMacros("<CommonFilesDir>", commonFiles));
    // Both views of a 64-bit system: the registry's and the process environment's.
    folders.Shared = {programFiles, commonFiles,
                      EnvironmentFolder("ProgramFiles"),  EnvironmentFolder("ProgramFiles(x86)"),
                      EnvironmentFolder("ProgramW6432"),  EnvironmentFolder("CommonProgramFiles"),
                      EnvironmentFolder("CommonProgramFiles(x86)"), EnvironmentFolder("CommonProgramW6432")};
    folders.Uninstaller = ModuleFileName(nullptr);
    return TStatus::Success();
}

namespace {

std::string InfoFileOf(const TUninstPlan& plan)
{
    for (const TUninstStep& step : plan.Steps)
        if (step.Action == TUninstAction::RemoveInfoFile)
            return step.Path;
    return std::string();
}

}  // namespace

TUninstOutcome RunUninstall(const TUninstPlan& plan, const TSystemFolders& folders,
                            const std::vector<std::string>& unreadLines, TRunLog& log, const TUninstProgress& progress)
{
    TUninstOutcome outcome;
    TUninstaller uninstaller(outcome, log, plan, folders);
    for (const std::string& line : unreadLines)
        uninstaller.Problem(line);
    for (const std::string& refusal : plan.Refusals)
        uninstaller.Problem(refusal);
    for (size_t i = 0; i < plan.Steps.size(); ++i) {
        if (i == plan.FinishingStep && uninstaller.ProductLeft()) {
            outcome.Finished = false;
            uninstaller.Problem(KeptForNextRunText(InfoFileOf(plan)));
            break;
        }
        uninstaller.Run(plan.Steps[i]);
        if (progress)
            progress(i + 1, plan.Steps.size());
    }
    return outcome;
}

namespace {

// The registration names the file by the path at the end of its command.
bool NamesFile(const std::string& command, const std::string& infoPath)
{
    const std::vector<std::string> words = CommandLineWords(command);
    if (words.empty())
        return false;
    if (SameText(words.back(), infoPath))
        return true;
    TIdentityJudge::TIdentity named, read;
    return TIdentityJudge::Resolve(words.back(), named) && TIdentityJudge::Resolve(infoPath, read) && named == read;
}

}  // namespace

std::string RegistrationRefusal(const std::string& infoPath, const std::string& programName,
                                const std::string& fileHash)
{
    if (programName.empty())
        return "it names no product (\"ProgramName\" of [General] is empty), so no registration can vouch for it";
    const std::string nameRefusal = ProductNameRefusal(programName);
    if (!nameRefusal.empty())
        return "its product name \"" + programName + "\" cannot name a registration: " + nameRefusal;
    const std::string key = kUninstallKeyPrefix + programName;
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(key))
        return WithCause("no product is registered under \"HKEY_LOCAL_MACHINE\\" + key + "\"",
                         OSErrorCause(GetLastError()));
    std::string command;
    if (!registry.ValueExists("UninstallString") || !registry.ReadString("UninstallString", command)) {
        DiscardError();
        return "the registration of \"" + programName + "\" has no \"UninstallString\"";
    }
    if (!NamesFile(command, infoPath))
        return "the registration of \"" + programName + "\" names another file (" + command + ")";
    std::string registered;
    if (!registry.ValueExists(kInfoFileHashValue) || !registry.ReadString(kInfoFileHashValue, registered)) {
        DiscardError();
        return "the registration of \"" + programName + "\" holds no \"" + kInfoFileHashValue +
               "\": its setup did not vouch for the file";
    }
    if (!SameText(registered, fileHash))
        return "the file is not the one the product's setup wrote: its SHA-256 is " + fileHash +
               ", the registration's \"" + kInfoFileHashValue + "\" is " + registered;
    return std::string();
}
