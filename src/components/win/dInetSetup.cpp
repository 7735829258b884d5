/*
 * Shows a modal list dialog described by a TLVDialogInfoQX and lets its owner drive it through
 * handlers. ListViewDlgExecute runs the dialog; TListViewDlg fills the controls from the
 * description, passes commands to the handlers and answers the list view's requests for cell texts
 * from the items themselves. The free functions at the end change the running dialog through
 * info.DialogHandle, which is set when the dialog initializes and cleared when it has ended. The
 * description, its items included, must therefore outlive the dialog.
 */
#include "components/win/dInetSetup.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "compDialogIDs.h"
#include "dialogs/win/ybDialogObj.h"
#include "install/win/qxWinUtils.h"
#include "rtl/win/Handles.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// The shell's module, for its animation clip; loaded here only when the program had not
// loaded it, and then kept until the program ends.
TModuleHandle LoadedShell;

HMODULE ShellModule()
{
    // GetModuleHandleW adds no reference, so this handle must not be freed. Only a module loaded
    // below is given to LoadedShell, which owns it.
    if (HMODULE loaded = GetModuleHandleW(L"shell32.dll"))
        return loaded;
    if (!LoadedShell)
        LoadedShell.Reset(LoadLibraryW(L"shell32.dll"));
    return LoadedShell.Get();
}

void RegisterControlClasses()
{
    bool registered = true;
    // The classes are asked for one at a time, so that a refusal of one does not keep the others
    // from being registered.
    for (DWORD kind : {ICC_PROGRESS_CLASS, ICC_ANIMATE_CLASS, ICC_LISTVIEW_CLASSES, ICC_BAR_CLASSES}) {
        INITCOMMONCONTROLSEX classes = {sizeof classes, kind};
        // The call stands left of && on purpose: the other way round, the first failure would skip
        // the remaining classes.
        registered = InitCommonControlsEx(&classes) && registered;
    }
    if (!registered)
        InitCommonControls();
}

// The text of one cell, answered from the items the row carries.
std::string CellText(const TLVItemsQX& items, int row, int column)
{
    // ClearItems empties the items without touching the view, so the view can still ask for a row
    // that is gone until the list is filled again. Such a row gets an empty text.
    if (row < 0 || static_cast<size_t>(row) >= items.Count())
        return std::string();
    const TLVItemQX& item = items.ItemAt(static_cast<size_t>(row));
    if (column == 0)
        return item.Caption;
    // Column 0 is the caption, so the sub-items are shifted by one: column 2 reads SubItems[1]. A
    // row with too few sub-items shows empty cells.
    return column <= item.SubItems.Count() ? item.SubItems[column - 1] : std::string();
}

// Copies text into the list view's buffer, cut so that it fits with its terminating zero.
void CopyCell(const std::string& text, wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const TWideText wide(text);
    // One place is kept for the zero: with a size of 4, a text of 6 characters is cut to 3.
    const int length = std::min(wide.Length(), size - 1);
    std::copy(wide.Get(), wide.Get() + length, buffer);
    buffer[length] = L'\0';
}

// The dialog is a Unicode window: its list view asks for the wide form of each cell.
void AnswerDisplayRequest(NMLVDISPINFOW& request)
{
    // InsertItems stores the address of the whole item list in every row, not that of a single
    // item; the row number then picks the item.
    const auto& items = *reinterpret_cast<const TLVItemsQX*>(request.item.lParam);
    if (request.item.mask & LVIF_TEXT)
        CopyCell(CellText(items, request.item.iItem, request.item.iSubItem), request.item.pszText,
                 request.item.cchTextMax);
    if ((request.item.mask & LVIF_IMAGE) && request.item.iItem >= 0 &&
        static_cast<size_t>(request.item.iItem) < items.Count())
        request.item.iImage = items.ItemAt(static_cast<size_t>(request.item.iItem)).ImageIndex;
}

HWND Item(const TLVDialogInfoQX& info, int id)
{
    return GetDlgItem(info.DialogHandle, id);
}

// The template's height of the progress texts (105, 106), in dialog units.
constexpr int kProgressTextHeight = 10;

// The progress texts lie over the main text. Hidden, they still keep the main text from
// painting there under Wine, and it loses its lines: they take no height until the progress
// view shows them.
void SetProgressTextHeight(const TLVDialogInfoQX& info, int dialogUnits)
{
    RECT size = {0, 0, 0, dialogUnits};
    // Converts the height from dialog units, which depend on the dialog's font, to pixels; only
    // size.bottom is used afterwards.
    MapDialogRect(info.DialogHandle, &size);
    for (int id : {IDC_INET_UPPER, IDC_INET_LOWER}) {
        RECT rect;
        GetWindowRect(Item(info, id), &rect);
        SetWindowPos(Item(info, id), nullptr, 0, 0, rect.right - rect.left, size.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void SetText(const TLVDialogInfoQX& info, int id, const std::string& text)
{
    SetWindowTextOf(Item(info, id), text);
}

// The bottom of a control in the dialog's client coordinates.
LONG ClientBottom(HWND dialog, int id)
{
    RECT rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    // Maps the rectangle as two points, its upper left and lower right corners, from screen to
    // client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect.bottom;
}

// The status bar along the bottom, the list from below the texts down to it: below the
// progress texts and below the main text, which reaches lower and would lose its last lines.
void Layout(HWND dialog)
{
    HWND status = GetDlgItem(dialog, IDC_INET_STATUS);
    // A status bar places itself along its parent's bottom edge when it gets WM_SIZE, whatever the
    // parameters. This has to come before its rectangle is measured.
    SendMessageW(status, WM_SIZE, 0, 0);
    RECT statusRect, client;
    GetWindowRect(status, &statusRect);
    GetClientRect(dialog, &client);
    const LONG texts = std::max(ClientBottom(dialog, IDC_INET_LOWER), ClientBottom(dialog, IDC_INET_TEXT));
    const int top = texts + ScaledPixels(dialog, 15);
    // With a client height of 400, a status bar of 20 and a top of 115, the list gets 265 pixels.
    // In a very small window the result turns negative, and the call below uses 0 instead.
    const int height = client.bottom - (statusRect.bottom - statusRect.top) - top;
    MoveWindow(GetDlgItem(dialog, IDC_INET_LIST), 0, top, client.right, std::max(height, 0), TRUE);
}

class TListViewDlg : public TDialogObj {
public:
    explicit TListViewDlg(TLVDialogInfoQX& info) : TDialogObj(info.ParentWindow, "INET_SETUP_DLG"), info_(info)
    {
        TemplateModule = GetModuleHandleW(nullptr);
    }

    void InitDialog(HWND dialog) override
    {
        // Set before anything else, because Item and SetText find the controls through this
        // handle.
        info_.DialogHandle = dialog;
        TDialogObj::InitDialog(dialog);
        const HICON icon = LoadIconW(TemplateModule, L"ITEM_ICON");
        SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        HWND list = Item(info_, IDC_INET_LIST);
        info_.Columns.InsertColumns(list);
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(info_.ImageList));
        info_.Items.InsertItems(list);
        Layout(dialog);
        SetText(info_, IDOK, info_.AcceptCaption);
        SetText(info_, IDCANCEL, info_.CancelCaption);
        SetText(info_, IDC_INET_STATUS, info_.StatusText);
        SetText(info_, IDC_INET_TEXT, info_.Text);
        SetText(info_, IDC_INET_UPPER, std::string());
        SetText(info_, IDC_INET_LOWER, std::string());
        ShowWindow(Item(info_, IDC_INET_PROGRESS), SW_HIDE);
        SetProgressTextHeight(info_, 0);
    }

    // OK and Cancel do not close the dialog by themselves: a handler has to call EndListViewDlg
    // for that. A command without a handler does nothing, and a handler that returns a failure
    // ends the dialog through EndWithFailure.
    bool HandleCommand(UINT, WPARAM wParam, LPARAM) override
    {
        const TLVDialogHandler* handler = nullptr;
        switch (wParam) {
        case IDOK: handler = &info_.OnAccept; break;
        case IDCANCEL: handler = &info_.OnCancel; break;
        case kListDialogFinish: handler = &info_.OnFinish; break;
        case kListDialogUpdate: handler = &info_.OnUpdate; break;
        default: break;
        }
        if (handler && *handler && !(*handler)(info_))
            EndWithFailure();
        return true;
    }

    bool HandleMessage(UINT message, WPARAM, LPARAM lParam) override
    {
        switch (message) {
        case WM_SIZE:
            Layout(DialogHandle);
            return false;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == LVN_GETDISPINFOW)
                AnswerDisplayRequest(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Held by reference: the handlers and the operations on the running dialog work on the
    // caller's own object.
    TLVDialogInfoQX& info_;
};

}  // namespace

void TLVColumnsQX::AddColumn(const std::string& caption, int32_t width)
{
    auto column = std::make_unique<TLVColumnQX>();
    column->Caption = caption;
    column->Width = width;
    columns_.push_back(std::move(column));
}

void TLVColumnsQX::InsertColumns(HWND listView) const
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        const TWideText caption(columns_[i]->Caption);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = ScaledPixels(listView, columns_[i]->Width);
        // The structure also serves for reading columns back, hence its non-const pointer;
        // inserting only reads the text. The caption has to live until the message returns.
        column.pszText = const_cast<wchar_t*>(caption.Get());
        SendMessageW(listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Each item is allocated on its own, so the returned reference stays valid while further items are
// added. ClearItems ends its life.
TLVItemQX& TLVItemsQX::AddItem()
{
    items_.push_back(std::make_unique<TLVItemQX>());
    return *items_.back();
}

void TLVItemsQX::InsertItems(HWND listView) const
{
    // Starts from an empty view, so that a repeated call, as from RefreshList, replaces the rows
    // and does not double them.
    SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < items_.size(); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The view stores no text and asks with LVN_GETDISPINFOW whenever it needs a cell;
        // AnswerDisplayRequest replies.
        item.pszText = LPSTR_TEXTCALLBACKW;
        item.iImage = items_[i]->ImageIndex;
        // The rows keep this address, so the item list must not move or be destroyed while the
        // view shows them.
        item.lParam = reinterpret_cast<LPARAM>(this);
        SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// Small icons: 16 pixels at 96 DPI, as many more as the system's DPI asks.
TLVDialogInfoQX::TLVDialogInfoQX()
    : ImageList(ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_MASK, 4, 4))
{
}

TLVDialogInfoQX::~TLVDialogInfoQX()
{
    if (ImageList)
        ImageList_Destroy(ImageList);
}

// The index -1 appends. The image list keeps its own copy, so the caller still owns the icon; a
// failure gives -1.
int TLVDialogInfoQX::AddIcon(HICON icon)
{
    return ImageList_ReplaceIcon(ImageList, -1, icon);
}

TStatus ListViewDlgExecute(TLVDialogInfoQX& info, INT_PTR& result)
{
    // The template's common controls need their window classes before the dialog is created, or
    // its creation fails.
    RegisterControlClasses();
    TListViewDlg dialog(info);
    const TStatus shown = dialog.ShowModal();
    // Cleared on success and failure alike, since the window no longer exists.
    info.DialogHandle = nullptr;
    if (shown.Failed())
        return shown;
    // The value -1 is taken as a dialog that could not be shown, so a handler must not pass it to
    // EndListViewDlg as a result.
    if (dialog.ModalResult == -1)
        return RaiseLastOSError("Cannot show the dialog INET_SETUP_DLG");
    result = dialog.ModalResult;
    return TStatus::Success();
}

void EndListViewDlg(TLVDialogInfoQX& info, INT_PTR result)
{
    // EndDialog only marks the dialog as ended; the window goes once the running handler has
    // returned to the dialog's message loop.
    EndDialog(info.DialogHandle, result);
}

void SetMainText(TLVDialogInfoQX& info, const std::string& text)
{
    SetText(info, IDC_INET_TEXT, text);
}

void UpdateProgress(TLVDialogInfoQX& info, const std::string& upperText, const std::string& lowerText, int percent)
{
    SendMessageW(Item(info, IDC_INET_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    SetText(info, IDC_INET_UPPER, upperText);
    // In state 3 the lower text stays as it is, so a message put there by ShowTerminating is not
    // overwritten by late progress.
    if (info.State != 3)
        SetText(info, IDC_INET_LOWER, lowerText);
}

// Writes to both places, because the main text is hidden in the progress view and the lower text
// has no height before it.
void ShowTerminating(TLVDialogInfoQX& info, const std::string& text)
{
    SetText(info, IDC_INET_LOWER, text);
    SetText(info, IDC_INET_TEXT, text);
}

void RefreshList(TLVDialogInfoQX& info)
{
    info.Items.InsertItems(Item(info, IDC_INET_LIST));
    SetText(info, IDC_INET_STATUS, info.StatusText);
}

// Meant for one call per dialog: each call creates another animation control with the same id.
void ShowProgressView(TLVDialogInfoQX& info)
{
    ShowWindow(Item(info, IDC_INET_ICON), SW_HIDE);
    ShowWindow(Item(info, IDC_INET_TEXT), SW_HIDE);
    SetProgressTextHeight(info, kProgressTextHeight);
    for (int id : {IDC_INET_PROGRESS, IDC_INET_UPPER, IDC_INET_LOWER})
        ShowWindow(Item(info, id), SW_SHOW);
    HMODULE shell = ShellModule();
    // Created without a size and without WS_VISIBLE, so nothing shows until a clip is open. The
    // shell's module is passed as the instance because ACM_OPENW looks there for the clip's
    // resource.
    HWND animation = CreateWindowExW(0, ANIMATE_CLASSW, nullptr, WS_CHILD | ACS_TRANSPARENT, 0, 0, 0, 0,
                                     info.DialogHandle, reinterpret_cast<HMENU>(IDC_INET_ANIMATION), shell, nullptr);
    if (!animation || !shell)
        return;
    // Without the clip the control stays empty and hidden; the rest of the view works.
    if (!SendMessageW(animation, ACM_OPENW, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(160))))
        return;
    RECT clip, upper, dialog;
    // Opening the clip has resized the control to the clip's frames, so this rectangle gives the
    // size to keep.
    GetWindowRect(animation, &clip);
    GetWindowRect(Item(info, IDC_INET_UPPER), &upper);
    GetWindowRect(info.DialogHandle, &dialog);
    MoveWindow(animation, upper.left - dialog.left, 0, clip.right - clip.left, clip.bottom - clip.top, TRUE);
    ShowWindow(animation, SW_SHOW);
    // A repeat count of -1 plays the clip over and over.
    SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 100));
}
