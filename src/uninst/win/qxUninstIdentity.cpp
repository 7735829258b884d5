// The calls on an open handle came with Windows Vista, as the other calls the programs need.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include "uninst/win/qxUninstIdentity.h"

#include <utility>

#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/FileNames.h"
#include "rtl/win/Handles.h"
#include "rtl/win/WideText.h"

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Folders open only with backup semantics; the flag does no harm on files.
TFileHandle OpenEntry(const std::string& path, bool follow, DWORD access = FILE_READ_ATTRIBUTES)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return TFileHandle(CreateFileW(Wide(path), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The attributes of an open entry; INVALID_FILE_ATTRIBUTES where the system cannot tell.
DWORD AttributesOf(HANDLE handle)
{
    FILE_BASIC_INFO basic;
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ? basic.FileAttributes
                                                                                     : INVALID_FILE_ATTRIBUTES;
}

// The file index of an open entry without its volume, which GetFileInformationByHandle asks
// for too. The call is the system's own below kernel32; it is looked up, as it is no part of
// the import libraries of every build.
bool FileIndexOf(HANDLE handle, DWORD& high, DWORD& low)
{
    struct TIoStatus {
        union {
            LONG Status;
            void* Pointer;
        };
        ULONG_PTR Information;
    };
    using TQueryFile = LONG(WINAPI*)(HANDLE, TIoStatus*, void*, ULONG, int);
    const int kFileInternalInformation = 6;
    // GetProcAddress takes the entry's name in ANSI only.
    static const auto queryFile = reinterpret_cast<TQueryFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    TIoStatus status;
    LARGE_INTEGER index;
    if (queryFile && queryFile(handle, &status, &index, sizeof index, kFileInternalInformation) == 0) {
        high = static_cast<DWORD>(static_cast<ULONGLONG>(index.QuadPart) >> 32);
        low = static_cast<DWORD>(index.QuadPart);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    high = information.nFileIndexHigh;
    low = information.nFileIndexLow;
    return true;
}

// The system's resolved name of an open file. The call exists from Windows Vista on, as the
// program needs anyway; it is looked up so that the program still loads where it is missing.
std::string FinalPathOf(HANDLE handle)
{
    using TFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    // GetProcAddress takes the entry's name in ANSI only.
    static const auto finalPath = reinterpret_cast<TFinalPath>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (!finalPath)
        return std::string();
    wchar_t path[4096];
    const DWORD length = finalPath(handle, path, 4096, 0);
    if (length == 0 || length >= 4096)
        return std::string();
    std::string text = Narrow(path, static_cast<int>(length));
    if (text.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return "\\" + text.substr(7);
    if (text.compare(0, 4, "\\\\?\\") == 0)
        return text.substr(4);
    return text;
}

std::vector<std::string> DriveRoots()
{
    std::vector<std::string> roots;
    wchar_t text[4096];
    const DWORD length = GetLogicalDriveStringsW(4096, text);
    if (length == 0 || length >= 4096)
        return roots;
    for (const wchar_t* root = text; *root; root += wcslen(root) + 1)
        roots.push_back(Narrow(root));
    return roots;
}

// The textual ancestors of a full path, the root first: "C:\", "C:\a", "C:\a\b" for C:\a\b\c.
std::vector<std::string> Ancestors(const std::string& path)
{
    std::vector<std::string> ancestors;
    size_t start = path.compare(0, 2, "\\\\") == 0 ? path.find('\\', path.find('\\', 2) + 1) : 2;
    if (start == std::string::npos)
        return ancestors;
    ancestors.push_back(path.substr(0, start + 1));
    for (size_t next = path.find('\\', start + 1); next != std::string::npos; next = path.find('\\', next + 1))
        ancestors.push_back(path.substr(0, next));
    return ancestors;
}

// The first answer for a path is kept: each folder is opened once however many entries lie in it.
template <typename TCompute>
const std::string& Cached(std::map<std::string, std::string>& cache, const std::string& path, TCompute compute)
{
    const auto known = cache.find(path);
    if (known != cache.end())
        return known->second;
    std::string value = compute();
    return cache[path] = std::move(value);
}

}  // namespace

std::string EnvironmentFolder(const char* name)
{
    const TWideText wideName = Wide(name);
    return QueryWideText(
        [&wideName](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(wideName, buffer, size); });
}

DWORD MarkForRemoval(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) ? ERROR_SUCCESS
                                                                                                    : GetLastError();
}

// Where path resolves (finalPath) when that is not where its parent's resolved path and its
// own name lead: a link that the system does not report as one. Empty otherwise. The name in
// path may differ in letter case from the one on the disk (a folder renamed "Äpfel" to
// "äpfel"): the names are compared as the file system compares them.
std::string TIdentityJudge::ResolvedElsewhere(const std::string& path, const std::string& finalPath)
{
    const TFolder& parent = Folder(FolderPart(path));
    if (finalPath.empty() || !parent.Resolved || parent.Identity.FinalPath.empty())
        return std::string();
    const std::string expected = StripTrailingBackslash(parent.Identity.FinalPath) + "\\" + FileNamePart(path);
    return SameFileName(finalPath, expected) ? std::string() : finalPath;
}

bool TIdentityJudge::TIdentity::operator==(const TIdentity& other) const
{
    const bool sameObject = Volume == other.Volume && High == other.High && Low == other.Low &&
                            (High != 0 || Low != 0);
    return sameObject || (!FinalPath.empty() && SameFileName(FinalPath, other.FinalPath));
}

bool TIdentityJudge::Resolve(const std::string& path, TIdentity& identity)
{
    const TFileHandle handle = OpenEntry(path, true);
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.Get(), &information))
        return false;
    identity.Volume = information.dwVolumeSerialNumber;
    identity.High = information.nFileIndexHigh;
    identity.Low = information.nFileIndexLow;
    identity.FinalPath = StripTrailingBackslash(FinalPathOf(handle.Get()));
    return true;
}

void TIdentityJudge::Prepare(const TSystemFolders& folders, const std::vector<std::string>& recordedFolders)
{
    for (const std::string& folder : recordedFolders)
        recorded_.push_back(StripTrailingBackslash(folder));
    const auto add = [](std::vector<TIdentity>& places, const std::string& path) {
        TIdentity identity;
        if (!path.empty() && Resolve(path, identity))
            places.push_back(identity);
    };
    for (const std::string& folder : folders.Windows)
        add(protectedBelow_, folder);
    for (const std::string& root : DriveRoots())
        add(protectedItself_, root);
    for (const std::string& folder : folders.Shared)
        add(protectedItself_, folder);
    const std::string profile = EnvironmentFolder("USERPROFILE");
    for (const std::string& folder : {profile, FolderPart(profile), EnvironmentFolder("PUBLIC"),
                                      EnvironmentFolder("ALLUSERSPROFILE"), EnvironmentFolder("ProgramData")})
        add(protectedItself_, folder);
    add(protectedItself_, folders.Uninstaller);
}

bool TIdentityJudge::IsProtectedItself(const TIdentity& identity) const
{
    for (const TIdentity& place : protectedItself_)
        if (place == identity)
            return true;
    return IsProtectedBelow(identity);
}

bool TIdentityJudge::IsProtectedBelow(const TIdentity& identity) const
{
    for (const TIdentity& place : protectedBelow_)
        if (place == identity)
            return true;
    return false;
}

bool TIdentityJudge::IsOneOf(const std::vector<TIdentity>& places, HANDLE handle, TIdentity& identity,
                             bool& volumeKnown)
{
    for (const TIdentity& place : places) {
        // A different index rules the place out whatever the volume; the same index asks it.
        if (!volumeKnown && place.High == identity.High && place.Low == identity.Low) {
            BY_HANDLE_FILE_INFORMATION information;
            if (GetFileInformationByHandle(handle, &information))
                identity.Volume = information.dwVolumeSerialNumber;
            volumeKnown = true;
        }
        if (place == identity)
            return true;
    }
    return false;
}

// A folder is opened once: what it is (a link or not) and what it leads to serve every entry
// below it.
const TIdentityJudge::TFolder& TIdentityJudge::Folder(const std::string& folder)
{
    const auto known = folders_.find(folder);
    if (known != folders_.end())
        return known->second;
    TFolder facts;
    const TFileHandle handle = OpenEntry(folder, false);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle && GetFileInformationByHandle(handle.Get(), &information)) {
        facts.IsLink = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (facts.IsLink) {
            facts.Resolved = Resolve(folder, facts.Identity);
        } else {
            // Not a link: the handle is open on what the path leads to.
            facts.Resolved = true;
            facts.Identity.Volume = information.dwVolumeSerialNumber;
            facts.Identity.High = information.nFileIndexHigh;
            facts.Identity.Low = information.nFileIndexLow;
            facts.Identity.FinalPath = StripTrailingBackslash(FinalPathOf(handle.Get()));
        }
    }
    if (facts.Resolved && IsProtectedBelow(facts.Identity))
        facts.Cause = "it lies in the Windows folder (\"" + folder + "\" is the Windows folder or one of its own)";
    return folders_[folder] = std::move(facts);
}

bool TIdentityJudge::IsRecorded(const std::string& path) const
{
    for (const std::string& folder : recorded_)
        if (SameText(folder, path))
            return true;
    return false;
}

// The outermost recorded folder at or above path. Any that lies above path lies at or above
// its folder, which is asked once for all the entries in it.
std::string TIdentityJudge::TopRecordedFolder(const std::string& path)
{
    const std::string parent = FolderPart(path);
    if (!parent.empty() && parent != path) {
        const auto known = topRecorded_.find(parent);
        const std::string& above =
            known != topRecorded_.end() ? known->second : (topRecorded_[parent] = TopRecordedFolder(parent));
        if (!above.empty())
            return above;
    }
    return IsRecorded(path) ? path : std::string();
}

// A folder is passed only when it is no link: not a reparse point as the system reports it,
// and resolved exactly where its parent's resolved path and its own name lead (a host's link
// that the system does not report as one still ends elsewhere).
const std::string& TIdentityJudge::LinkCause(const std::string& folder)
{
    return Cached(linkCauses_, folder, [&] {
        const std::string top = TopRecordedFolder(folder);
        if (!top.empty() && !SameText(top, folder) && !LinkCause(FolderPart(folder)).empty())
            return LinkCause(FolderPart(folder));
        const TFolder& facts = Folder(folder);
        if (facts.IsLink)
            return "it lies below \"" + folder + "\", which is a link (a junction or a symbolic link): links are not followed";
        const std::string leadsTo = facts.Resolved ? ResolvedElsewhere(folder, facts.Identity.FinalPath) : std::string();
        if (!leadsTo.empty())
            return "it lies below \"" + folder + "\", which leads to \"" + leadsTo + "\" (a link): links are not followed";
        return std::string();
    });
}

std::string TIdentityJudge::Refusal(const std::string& path, TDiskEntry& entry)
{
    entry = TDiskEntry();
    entry.Handle = OpenEntry(path, false, DELETE | FILE_READ_ATTRIBUTES);
    TFileHandle readOnly;
    if (!entry.Handle) {
        entry.OpenError = GetLastError();
        // An entry that a program holds, or that may not be opened for removal, is judged all
        // the same: the removal then meets the cause and reports it, or schedules the entry.
        if (!IsMissing(entry.OpenError))
            readOnly = OpenEntry(path, false);
        if (!readOnly) {
            entry.Missing = IsMissing(entry.OpenError) || IsMissing(GetLastError());
            // Anything else the removal itself meets and reports with its cause.
            return std::string();
        }
    }
    const HANDLE handle = entry.Handle ? entry.Handle.Get() : readOnly.Get();
    const DWORD attributes = AttributesOf(handle);
    entry.IsLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.IsFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    for (const std::string& ancestor : Ancestors(path)) {
        const std::string& cause = Folder(ancestor).Cause;
        if (!cause.empty())
            return cause;
    }
    const std::string top = TopRecordedFolder(path);
    if (!top.empty() && !SameText(top, path)) {
        const std::string& cause = LinkCause(FolderPart(path));
        if (!cause.empty())
            return cause;
    }
    if (entry.IsLink)
        return std::string();
    TIdentity self;
    if (!FileIndexOf(handle, self.High, self.Low))
        return std::string();
    self.FinalPath = StripTrailingBackslash(FinalPathOf(handle));
    entry.LeadsTo = ResolvedElsewhere(path, self.FinalPath);
    bool volumeKnown = false;
    if (entry.LeadsTo.empty() && (IsOneOf(protectedItself_, handle, self, volumeKnown) ||
                                  IsOneOf(protectedBelow_, handle, self, volumeKnown)))
        return "it is a place that no product owns (a drive root, the Windows folder, a folder every program "
               "shares, a profile folder or the uninstaller)";
    return std::string();
}
