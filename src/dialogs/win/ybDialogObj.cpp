#include "dialogs/win/ybDialogObj.h"

#include "install/win/qxWinUtils.h"

HMODULE DialogModule = GetModuleHandleA(nullptr);

TDialogObj::TDialogObj(HWND parentWindow, const char* templateName)
    : TemplateName(templateName), ParentWindow(parentWindow)
{
}

void TDialogObj::SetItemText(int controlId, const std::string& text)
{
    if (HWND control = GetDlgItem(DialogHandle, controlId))
        SetWindowTextA(control, text.c_str());
}

void TDialogObj::InitDialog(HWND dialog)
{
    DialogHandle = dialog;
    if (!WindowCaption.empty())
        SetWindowTextA(dialog, WindowCaption.c_str());
    if (Centered)
        CenterWindow(ParentWindow, dialog);
}

bool TDialogObj::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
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

bool TDialogObj::ShowModal()
{
    if (!TemplateName || !*TemplateName)
        return false;
    ModalResult = DialogBoxParamA(TemplateModule ? TemplateModule : DialogModule, TemplateName, ParentWindow, DialogProc, reinterpret_cast<LPARAM>(this));
    DialogHandle = nullptr;
    if (handlerError_)
        std::rethrow_exception(std::exchange(handlerError_, nullptr));
    return Accepted;
}

void TDialogObj::EndWith(INT_PTR code)
{
    EndDialog(DialogHandle, code);
}

INT_PTR TDialogObj::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SHOWWINDOW:
        WindowShown(message, wParam, lParam);
        PostMessageA(window, WM_DIALOGSHOWN, 0, 0);
        return FALSE;
    case WM_COMMAND:
        return HandleCommand(message, wParam, lParam) ? TRUE : FALSE;
    case WM_DIALOGSHOWN:
        SetForegroundWindow(window);
        if (OnShow && !std::exchange(shownEventDone_, true))
            OnShow(*this);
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
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    } else {
        dialog = reinterpret_cast<TDialogObj*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!dialog)
            return FALSE;
    }
    // An error must not unwind through the system's modal loop: keep it for ShowModal.
    try {
        if (message == WM_INITDIALOG) {
            dialog->InitDialog(window);
            return TRUE;
        }
        return dialog->Dispatch(window, message, wParam, lParam);
    } catch (...) {
        if (!dialog->handlerError_)
            dialog->handlerError_ = std::current_exception();
        EndDialog(window, IDABORT);
        return TRUE;
    }
}
