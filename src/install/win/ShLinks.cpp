#include "install/win/ShLinks.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "rtl/FileSystem.h"
#include "rtl/Paths.h"

namespace {

// The item list of a shell folder, freed through the COM task allocator.
struct TItemList {
    LPITEMIDLIST items = nullptr;
    ~TItemList() { CoTaskMemFree(items); }
};

// The path in UTF-16 with its terminating zero (a vector: std::wstring would link in a second
// string implementation for this one call).
std::vector<wchar_t> WidePath(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, buffer.data(), length);
    return buffer;
}

// The properties in their fixed order; each must succeed before the next is set.
bool SetLinkProperties(IShellLinkA* link, const TShellLinkInfo& info)
{
    return SUCCEEDED(link->SetArguments(info.Arguments.c_str())) &&
           SUCCEEDED(link->SetDescription(info.Comment.c_str())) &&
           SUCCEEDED(link->SetIconLocation(info.IconPath.c_str(), info.IconIndex)) &&
           SUCCEEDED(link->SetPath(info.Target.c_str())) &&
           SUCCEEDED(link->SetWorkingDirectory(info.WorkingDir.c_str())) &&
           SUCCEEDED(link->SetHotkey(static_cast<WORD>(info.HotKey & 0xFFFF)));
}

bool SaveLink(const std::string& fullPath, const TShellLinkInfo& info, TComPtr<IShellLinkA>& link)
{
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.OutVoid())))
        return false;
    if (!SetLinkProperties(link.Get(), info))
        return false;
    TComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid())))
        return false;
    // A link that was not written must not be reported (and recorded for uninstall) as made.
    return SUCCEEDED(file->Save(WidePath(fullPath).data(), TRUE));
}

}  // namespace

std::string ShellFolderPath(int folderId)
{
    TItemList list;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &list.items)) || !list.items)
        return std::string();
    char path[MAX_PATH + 1];
    if (!SHGetPathFromIDListA(list.items, path))
        return std::string();
    return path;
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, int folderId,
                     const TShellLinkInfo& info, std::string& linkPath, TStringList* createdFolders)
{
    const TShellLinkInfo copy = info;
    linkPath.clear();
    TComScope com;
    const std::string base = folder.empty() ? ShellFolderPath(folderId) : folder;
    if (base.empty())
        return false;
    const std::string fullPath = AppendPath(base, linkName);
    ForceFolders(FolderPart(fullPath), createdFolders);
    TComPtr<IShellLinkA> link;
    if (!SaveLink(fullPath, copy, link))
        return false;
    linkPath = fullPath;
    return true;
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, int folderId,
                     const TShellLinkInfo& info)
{
    std::string ignored;
    return CreateShellLink(linkName, folder, folderId, info, ignored, nullptr);
}
