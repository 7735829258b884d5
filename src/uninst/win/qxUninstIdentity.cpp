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
TFileHandle OpenEntry(const std::string& path, bool follow)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return TFileHandle(CreateFileW(Wide(path), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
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

bool IsReportedLink(const std::string& path)
{
    const TFileHandle handle = OpenEntry(path, false);
    BY_HANDLE_FILE_INFORMATION information;
    return handle && GetFileInformationByHandle(handle.Get(), &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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

// Where path resolves when that is not where its parent's resolved path and its own name
// lead: a link that the system does not report as one. Empty otherwise. The name in path may
// differ in letter case from the one on the disk (a folder renamed "Äpfel" to "äpfel"): the
// names are compared as the file system compares them.
std::string TIdentityJudge::ResolvedElsewhere(const std::string& path)
{
    TIdentity self, parent;
    if (!Resolve(path, self) || !Resolve(FolderPart(path), parent) || self.FinalPath.empty() ||
        parent.FinalPath.empty())
        return std::string();
    const std::string expected = StripTrailingBackslash(parent.FinalPath) + "\\" + FileNamePart(path);
    return SameFileName(self.FinalPath, expected) ? std::string() : self.FinalPath;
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
    recorded_ = recordedFolders;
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

const std::string& TIdentityJudge::FolderCause(const std::string& folder)
{
    return Cached(folderCauses_, folder, [&] {
        TIdentity identity;
        if (Resolve(folder, identity) && IsProtectedBelow(identity))
            return "it lies in the Windows folder (\"" + folder + "\" is the Windows folder or one of its own)";
        return std::string();
    });
}

std::string TIdentityJudge::TopRecordedFolder(const std::string& path) const
{
    std::string top;
    for (const std::string& folder : recorded_)
        if (IsAtOrBelow(path, folder) && (top.empty() || folder.size() < top.size()))
            top = folder;
    return top;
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
        if (IsReportedLink(folder))
            return "it lies below \"" + folder + "\", which is a link (a junction or a symbolic link): links are not followed";
        const std::string leadsTo = ResolvedElsewhere(folder);
        if (!leadsTo.empty())
            return "it lies below \"" + folder + "\", which leads to \"" + leadsTo + "\" (a link): links are not followed";
        return std::string();
    });
}

std::string TIdentityJudge::Refusal(const std::string& path, TDiskEntry& entry)
{
    entry = TDiskEntry();
    const TFileHandle handle = OpenEntry(path, false);
    if (!handle) {
        const DWORD error = GetLastError();
        entry.Missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        // Anything else the removal itself meets and reports with its cause.
        return std::string();
    }
    entry.IsLink = IsReportedLink(path);
    for (const std::string& ancestor : Ancestors(path)) {
        const std::string& cause = FolderCause(ancestor);
        if (!cause.empty())
            return cause;
    }
    if (!TopRecordedFolder(path).empty() && !SameText(TopRecordedFolder(path), path)) {
        const std::string& cause = LinkCause(FolderPart(path));
        if (!cause.empty())
            return cause;
    }
    if (!entry.IsLink)
        entry.LeadsTo = ResolvedElsewhere(path);
    TIdentity self;
    if (!entry.IsLink && entry.LeadsTo.empty() && Resolve(path, self) && IsProtectedItself(self))
        return "it is a place that no product owns (a drive root, the Windows folder, a folder every program "
               "shares, a profile folder or the uninstaller)";
    return std::string();
}
