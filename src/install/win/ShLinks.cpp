/*
 * Makes shortcut files by filling a shell link object and saving it through its IPersistFile
 * interface. CreateShellLink picks the base folder, makes missing folders and hands over to
 * SaveLink, which sets the properties before it saves. COM must be initialised before the link
 * object is created and stay so until its last interface is released, so the order of the local
 * objects matters.
 */
#include "install/win/ShLinks.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/win/WideText.h"

namespace {

// The item list of a shell folder, freed through the COM task allocator.
struct TItemList {
    LPITEMIDLIST items = nullptr;
    ~TItemList() { CoTaskMemFree(items); }
};

// The properties in their fixed order; each must succeed before the next is set.
bool SetLinkProperties(IShellLinkW* link, const TShellLinkInfo& info)
{
    return SUCCEEDED(link->SetArguments(Wide(info.Arguments))) &&
           SUCCEEDED(link->SetDescription(Wide(info.Comment))) &&
           SUCCEEDED(link->SetIconLocation(Wide(info.IconPath), info.IconIndex)) &&
           SUCCEEDED(link->SetPath(Wide(info.Target))) &&
           SUCCEEDED(link->SetWorkingDirectory(Wide(info.WorkingDir))) &&
           SUCCEEDED(link->SetHotkey(static_cast<WORD>(info.HotKey & 0xFFFF)));
}

bool SaveLink(const std::string& fullPath, const TShellLinkInfo& info, TComPtr<IShellLinkW>& link)
{
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.OutVoid())))
        return false;
    if (!SetLinkProperties(link.Get(), info))
        return false;
    TComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.OutVoid())))
        return false;
    // A link that was not written must not be reported (and recorded for uninstall) as made.
    return SUCCEEDED(file->Save(Wide(fullPath), TRUE));
}

}  // namespace

std::string ShellFolderPath(int folderId)
{
    TItemList list;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &list.items)) || !list.items)
        return std::string();
    wchar_t path[MAX_PATH + 1];
    // Fails for a folder that has no place in the file system, such as a purely virtual one; the
    // caller then gets an empty path.
    if (!SHGetPathFromIDListW(list.items, path))
        return std::string();
    return Narrow(path);
}

bool CreateShellLink(const std::string& linkName, const std::string& folder, int folderId,
                     const TShellLinkInfo& info, std::string& linkPath, TStringList* createdFolders)
{
    // Taken before linkPath is cleared, so that a caller may pass one of info's own strings as
    // linkPath.
    const TShellLinkInfo copy = info;
    linkPath.clear();
    // Declared before link: locals are destroyed in reverse order, so the link is released while
    // COM is still initialised.
    TComScope com;
    const std::string base = folder.empty() ? ShellFolderPath(folderId) : folder;
    if (base.empty())
        return false;
    const std::string fullPath = AppendPath(base, linkName);
    ForceFolders(FolderPart(fullPath), createdFolders);
    TComPtr<IShellLinkW> link;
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
