/*
 * Implements the password and progress dialogs on top of TDialogObj. Constructors just store texts
 * and callbacks; InitDialog puts the texts into the controls once the window exists. The password
 * dialog repeats its check on each OK until one attempt passes or a closing command arrives. The
 * progress dialog runs its routine from OnShow, inside the modal loop, and the two communicate
 * through Cancelled and CloseProgress.
 */
#include "dialogs/win/ybDialogs.h"

#include <commctrl.h>

#include "rtl/win/MessagePump.h"
#include "rtl/win/WideText.h"
#include "ybDialogIDs.h"

TStatus TSEDialog::ShowModal()
{
    PumpMessages();
    return TDialogObj::ShowModal();
}

bool AnswerOf(TSEDialog& dialog)
{
    const TStatus shown = dialog.ShowModal();
    // None of the dialog's handlers reports a failure: one here is a fault of the program.
    if (shown.Failed())
        FatalError(LastError().Message.c_str());
    // A declined status gives false, whether the user refused or the template could not be loaded.
    return static_cast<bool>(shown);
}

TPasswordDlg::TPasswordDlg(HWND parentWindow, const std::string& caption, const std::string& prompt,
                           const std::string& errorText, const std::string& okText,
                           const std::string& cancelText, TPasswordCheck onCheck)
    : TSEDialog(parentWindow, "DLG_PASSWORD"), OnCheck(std::move(onCheck)), Prompt(prompt), OkText(okText),
      CancelText(cancelText), ErrorText(errorText)
{
    WindowCaption = caption;
}

void TPasswordDlg::InitDialog(HWND dialog)
{
    // The base call stores DialogHandle, which the SetItemText calls below need.
    TSEDialog::InitDialog(dialog);
    SetItemText(IDC_DLG_TEXT, Prompt);
    SetItemText(IDOK, OkText);
    SetItemText(IDCANCEL, CancelText);
    SetItemText(IDC_PASSWORD_ERR, std::string());
}

bool TPasswordDlg::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a control's notification the low word is the control and the high word the event. An
    // edit of the password removes the error text of the last attempt.
    if (LOWORD(wParam) == IDC_PASSWORD && HIWORD(wParam) == EN_CHANGE) {
        SetItemText(IDC_PASSWORD_ERR, std::string());
        return true;
    }
    // Needs its own branch, since IsClosingCommand does not cover IDOK; a rejected password must
    // leave the dialog open.
    if (wParam == IDOK) {
        TryPassword();
        return true;
    }
    if (IsClosingCommand(wParam)) {
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
    return false;
}

void TPasswordDlg::TryPassword()
{
    wchar_t password[MaxPasswordLength + 1] = {};
    // The count includes the terminating zero: 128 places hold up to 127 characters.
    GetDlgItemTextW(DialogHandle, IDC_PASSWORD, password, MaxPasswordLength + 1);
    // Without a check callback, each attempt is rejected.
    if (OnCheck && OnCheck(Narrow(password))) {
        Accepted = true;
        EndWith(IDOK);
        return;
    }
    // The dialog stays: show why, and select the attempt so that typing replaces it.
    SetItemText(IDC_PASSWORD_ERR, ErrorText);
    HWND edit = GetDlgItem(DialogHandle, IDC_PASSWORD);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

bool RunPasswordDlg(const std::string& caption, const std::string& prompt, const std::string& errorText,
                    const std::string& okText, const std::string& cancelText, TPasswordCheck onCheck)
{
    TPasswordDlg dialog(nullptr, caption, prompt, errorText, okText, cancelText, std::move(onCheck));
    return AnswerOf(dialog);
}

TProgressDlg::TProgressDlg(HWND parentWindow, const std::string& caption, const std::string& progressText,
                           const std::string& cancelText, TProgressRoutine routine)
    : TSEDialog(parentWindow, "DLG_PROGRESS"), ProgressText(progressText), CancelText(cancelText)
{
    WindowCaption = caption;
    // The lambda keeps this, which holds because a dialog object can be neither copied nor moved.
    // With no routine, OnShow stays empty and CloseProgress has to be called from elsewhere, as
    // Cancel does not close the window.
    if (routine)
        OnShow = [this, routine = std::move(routine)](TDialogObj&) { return routine(*this); };
    // The template's progress bar is a common control: its class must exist before the
    // dialog is created.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
}

void TProgressDlg::InitDialog(HWND dialog)
{
    TSEDialog::InitDialog(dialog);
    SetItemText(IDC_DLG_TEXT, ProgressText);
    SetItemText(IDCANCEL, CancelText);
    SetPosition(3);
}

bool TProgressDlg::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Cancel only asks: the routine finishes its current step and closes the dialog.
    if (!IsClosingCommand(wParam))
        return false;
    // The base handler would end the dialog here, under the running routine. The command arrives
    // only when messages are pumped, so a routine that does not pump never sees a cancel.
    Cancelled = true;
    return true;
}

bool TProgressDlg::SetPosition(int position)
{
    SendDlgItemMessageW(DialogHandle, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // The bar moves even after a cancel; the result is how the routine learns of it.
    return !Cancelled;
}

void TProgressDlg::CloseProgress(bool success)
{
    Accepted = success;
    // The code is IDOK for success and failure alike, so the outcome has to be read from Accepted,
    // not from ModalResult.
    EndWith(IDOK);
}
