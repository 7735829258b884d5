/*
 * Implements the notice, license and confirmation dialogs. Each fills its controls in InitDialog
 * after the base call has stored the window handle, and ends from HandleCommand. License and
 * confirmation share EndOnAnswer, which records the answer in Accepted; the notice leaves Accepted
 * false. The Run and Show functions build a dialog on the stack and return its answer through
 * AnswerOf.
 */
#include "dialogs/win/ybDialogsSL.h"

#include "ybDialogIDs.h"

namespace {

// Cancel, Yes, No and Close end a question; only Yes accepts.
bool EndOnAnswer(TDialogObj& dialog, WPARAM command)
{
    // Narrower than IsClosingCommand: Abort, Retry and Ignore are left unhandled. The whole wParam
    // is compared, so notifications with a nonzero high word do not count as answers.
    if (command != IDCANCEL && command != IDYES && command != IDNO && command != IDCLOSE)
        return false;
    dialog.Accepted = command == IDYES;
    dialog.EndWith(static_cast<INT_PTR>(command));
    return true;
}

}  // namespace

TMessageDlg::TMessageDlg(HWND parentWindow, const std::string& caption, const std::string& messageText,
                         const std::string& okText)
    : TSEDialog(parentWindow, "DLG_NOTIFY"), MessageText(messageText), OkText(okText)
{
    WindowCaption = caption;
}

void TMessageDlg::InitDialog(HWND dialog)
{
    TSEDialog::InitDialog(dialog);
    SetItemText(IDC_DLG_TEXT, MessageText);
    SetItemText(IDOK, OkText);
}

bool TMessageDlg::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Whatever command arrives ends the notice, Enter and Escape included. A control's
    // notification counts too, so a template needs controls that stay quiet until the user acts.
    EndWith(0);
    return true;
}

bool ShowMessageDlg(const std::string& caption, const std::string& messageText, const std::string& okText)
{
    // With no parent window, the dialog disables no other window while it runs.
    TMessageDlg dialog(nullptr, caption, messageText, okText);
    return AnswerOf(dialog);
}

TLicenseDlg::TLicenseDlg(HWND parentWindow, const std::string& licenseText)
    : TSEDialog(parentWindow, "DLG_LICENSE"), LicenseText(licenseText)
{
}

void TLicenseDlg::InitDialog(HWND dialog)
{
    TSEDialog::InitDialog(dialog);
    SetItemText(IDC_DLG_TEXT, LicenseText);
}

bool TLicenseDlg::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Button clicks carry 0 in the high word, so they pass this test and reach EndOnAnswer. The
    // control's id is not compared.
    if (HIWORD(wParam) == EN_SETFOCUS) {
        // The edit control selects all its text when it gets the focus; a license should
        // be read, not highlighted.
        SendDlgItemMessageW(DialogHandle, IDC_DLG_TEXT, EM_SETSEL, static_cast<WPARAM>(-1), 0);
        return true;
    }
    return EndOnAnswer(*this, wParam);
}

bool RunLicenseDlg(const std::string& licenseText)
{
    TLicenseDlg dialog(nullptr, licenseText);
    return AnswerOf(dialog);
}

TConfirmDlg::TConfirmDlg(HWND parentWindow, const std::string& caption, const std::string& messageText,
                         const std::string& yesText, const std::string& noText)
    : TSEDialog(parentWindow, "DLG_CONFIRM"), MessageText(messageText), YesText(yesText), NoText(noText)
{
    WindowCaption = caption;
}

void TConfirmDlg::InitDialog(HWND dialog)
{
    TSEDialog::InitDialog(dialog);
    SetItemText(IDC_DLG_TEXT, MessageText);
    // The button ids are the very commands EndOnAnswer tests, so a template must keep them for its
    // answers to work.
    SetItemText(IDYES, YesText);
    SetItemText(IDNO, NoText);
}

bool TConfirmDlg::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    return EndOnAnswer(*this, wParam);
}

bool RunConfirmDlg(const std::string& caption, const std::string& messageText, const std::string& yesText,
                   const std::string& noText)
{
    TConfirmDlg dialog(nullptr, caption, messageText, yesText, noText);
    // False also when the template could not be loaded, so a caller cannot tell that from a No.
    return AnswerOf(dialog);
}
