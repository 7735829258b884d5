/*
 * Lets the user pick a folder in the shell's browser and returns its path. BrowseForFolder passes
 * its settings through the browser to BrowseCallback, which sets the caption and centers the
 * window once it is initialized. The chosen item list belongs to the caller, so TItemList frees it
 * through the shell's allocator on each way out.
 */
#include "dialogs/win/ybFolderDlg.h"

#include <shlobj.h>

#include "install/win/qxWinUtils.h"
#include "rtl/win/WideText.h"

namespace {

// The shell's allocator, which owns the item lists the browser returns.
class TShellMalloc {
public:
    TShellMalloc()
    {
        // On failure the pointer is null, and Free then does nothing.
        if (FAILED(SHGetMalloc(&malloc_)))
            malloc_ = nullptr;
    }
    ~TShellMalloc()
    {
        if (malloc_)
            malloc_->Release();
    }
    TShellMalloc(const TShellMalloc&) = delete;
    TShellMalloc& operator=(const TShellMalloc&) = delete;

    void Free(void* block)
    {
        if (malloc_ && block)
            malloc_->Free(block);
    }

private:
    IMalloc* malloc_ = nullptr;
};

// An item list returned by the shell, freed through its allocator.
class TItemList {
public:
    explicit TItemList(PIDLIST_ABSOLUTE items) : items_(items) {}
    // The temporary allocator lives until the end of this statement, so its reference is released
    // after the list is freed.
    ~TItemList() { TShellMalloc().Free(items_); }
    // A copy would free the same list a second time.
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;

    PIDLIST_ABSOLUTE Get() const { return items_; }

private:
    PIDLIST_ABSOLUTE items_;
};

}  // namespace

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM parameter, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        // This is the address set in lParam; the settings are a local of BrowseForFolder, which
        // stays in its call while the browser runs.
        const auto* settings = reinterpret_cast<const TBrowseDlgInit*>(data);
        if (!settings->WindowCaption.empty())
            SetWindowTextOf(window, settings->WindowCaption);
        CenterWindow(settings->Owner, window);
    }
    return 0;
}

bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path)
{
    const TBrowseDlgInit settings{owner, caption, title, okText, cancelText};
    // Kept in a named variable because lpszTitle stores just a pointer, which must stay valid
    // until the browser returns.
    const TWideText wideTitle(settings.Title);
    // The browser writes the chosen item's display name here and expects room for MAX_PATH
    // characters.
    wchar_t displayName[MAX_PATH];
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = wideTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&settings);

    // A cancelled browser returns no item list.
    const TItemList chosen(SHBrowseForFolderW(&info));
    wchar_t folder[MAX_PATH + 1] = {};
    // A cancel, or an item without a file system path, returns false and leaves path unchanged.
    if (!chosen.Get() || !SHGetPathFromIDListW(chosen.Get(), folder))
        return false;
    path = Narrow(folder);
    return true;
}
