/*
 * Runs modal dialogs and ties each window to its C++ object. ShowModal passes the object through
 * DialogBoxParamW to DialogProc, which stores it in the window's user data at WM_INITDIALOG and
 * sends later messages through Dispatch to the virtual handlers. A handler finishes the dialog
 * with EndWith or EndWithFailure, and ShowModal then turns Accepted or the kept error into its
 * status. DialogModule is shared by the dialogs, and TDialogLibrary switches it.
 */
#include "dialogs/win/ybDialogObj.h"

#include "install/win/qxWinUtils.h"
#include "rtl/win/WideText.h"

HMODULE DialogModule = GetModuleHandleW(nullptr);

void TDialogLibrary::Adopt(HMODULE library)
{
    Unload();
    library_.Reset(library);
    DialogModule = library;
}

void TDialogLibrary::Unload()
{
    if (!library_)
        return;
    // Redirected before the library is let go, so DialogModule does not name a released module.
    DialogModule = GetModuleHandleW(nullptr);
    library_.Reset();
}

TDialogObj::TDialogObj(HWND parentWindow, const char* templateName)
    : TemplateName(templateName), ParentWindow(parentWindow)
{
}

void TDialogObj::SetItemText(int controlId, const std::string& text)
{
    // A control the template lacks is skipped, so a replacement template may leave some out.
    if (HWND control = GetDlgItem(DialogHandle, controlId))
        SetWindowTextOf(control, text);
}

void TDialogObj::InitDialog(HWND dialog)
{
    // Must come first: SetItemText and EndWith work on DialogHandle, so overrides call this base
    // method before they set texts.
    DialogHandle = dialog;
    if (!WindowCaption.empty())
        SetWindowTextOf(dialog, WindowCaption);
    if (Centered)
        CenterWindow(ParentWindow, dialog);
}

bool TDialogObj::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Compares the whole wParam, so a control's nonzero notification code in the high word does
    // not match. IDOK lies below the range and does not end the dialog here.
    if (!IsClosingCommand(wParam))
        return false;
    EndWith(static_cast<INT_PTR>(wParam));
    return true;
}

bool TDialogObj::WindowShown(UINT message, WPARAM wParam, LPARAM lParam)
{
    return true;
}

bool TDialogObj::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return false;
}

TStatus TDialogObj::ShowModal()
{
    if (!TemplateName || !*TemplateName)
        return TStatus::Declined();
    ModalResult = DialogBoxParamW(TemplateModule ? TemplateModule : DialogModule, Wide(TemplateName), ParentWindow,
                                  DialogProc, reinterpret_cast<LPARAM>(this));
    DialogHandle = nullptr;
    // A kept failure outranks Accepted, and the exchange clears the flag as it is read.
    if (std::exchange(handlerFailed_, false))
        return Raise(std::move(handlerError_));
    return Accepted ? TStatus::Success() : TStatus::Declined();
}

void TDialogObj::EndWith(INT_PTR code)
{
    // EndDialog only marks the dialog as ending; the window goes away after the dialog procedure
    // returns, so the calling handler still runs to its end.
    EndDialog(DialogHandle, code);
}

void TDialogObj::EndWithFailure()
{
    if (!handlerFailed_) {
        handlerError_ = TakeError();
        handlerFailed_ = true;
    } else {
        // The dialog is ending already; the caller hears of the first failure only.
        DiscardError();
    }
    EndDialog(DialogHandle, IDABORT);
}

INT_PTR TDialogObj::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SHOWWINDOW:
        WindowShown(message, wParam, lParam);
        // Posted rather than handled here, so that showing the window can finish before OnShow
        // starts its work.
        PostMessageW(window, WM_DIALOGSHOWN, 0, 0);
        return FALSE;
    case WM_COMMAND:
        return HandleCommand(message, wParam, lParam) ? TRUE : FALSE;
    case WM_DIALOGSHOWN:
        SetForegroundWindow(window);
        // The flag is set before OnShow runs: if OnShow pumps messages and a second WM_DIALOGSHOWN
        // arrives, it is not entered again.
        if (OnShow && !std::exchange(shownEventDone_, true) && !OnShow(*this))
            EndWithFailure();
        return TRUE;
    default:
        return HandleMessage(message, wParam, lParam) ? TRUE : FALSE;
    }
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TDialogObj* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<TDialogObj*>(lParam);
        // Stored before InitDialog runs, because setting texts there sends messages back through
        // this procedure.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    } else {
        dialog = reinterpret_cast<TDialogObj*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG; they get default
        // handling.
        if (!dialog)
            return FALSE;
    }
    if (message == WM_INITDIALOG) {
        dialog->InitDialog(window);
        return TRUE;
    }
    return dialog->Dispatch(window, message, wParam, lParam);
}

int ScaledPixels(HWND window, int pixels)
{
    // Windows 10 1607 and later tell each window's DPI; before, a DPI-aware program's icon
    // size follows the system's DPI (32 pixels at 96).
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // GetProcAddress takes the entry's name in ANSI only.
    const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
    // At 144 DPI, 10 pixels become 15. The fallback below gives the same with 48-pixel icons: 10 *
    // 48 / 32.
    if (dpi != 0)
        return MulDiv(pixels, static_cast<int>(dpi), 96);
    return MulDiv(pixels, GetSystemMetrics(SM_CXICON), 32);
}
