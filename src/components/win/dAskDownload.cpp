/*
 * Puts one question to the user in a modal dialog and hands the answer back as a TDownloadChoice.
 * Clicking an option records it in choice_; OK, Cancel or a double click on an option goes through
 * End, which stores the result before the dialog closes. AskDownload then tells a dialog that
 * could not be shown from one that was answered.
 */
#include "components/win/dAskDownload.h"

#include "dialogs/win/ybDialogObj.h"
#include "install/qxUtils.h"
#include "rtl/win/OSError.h"

namespace {

class TAskDownloadDlg : public TDialogObj {
public:
    explicit TAskDownloadDlg(const std::string& text) : TDialogObj(nullptr, "NEED_DOWNLOAD_DLG"), text_(text)
    {
        TemplateModule = GetModuleHandleW(nullptr);
    }

    void InitDialog(HWND dialog) override
    {
        TDialogObj::InitDialog(dialog);
        SetItemText(IDC_NEED_TEXT, ConvertLineBreaks(text_));
        CheckRadioButton(dialog, IDC_NEED_AUTOMATIC, IDC_NEED_LOCAL, IDC_NEED_AUTOMATIC);
    }

    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const WORD id = LOWORD(wParam), code = HIWORD(wParam);
        if (wParam == IDOK) {
            End(choice_);
        } else if (wParam == IDCANCEL) {
            End(dcCancelled);
        } else if (id >= IDC_NEED_AUTOMATIC && id <= IDC_NEED_LOCAL) {
            // The cast needs the button ids to be 100 plus the enumeration's values: id 102 gives
            // 2, dcManual.
            choice_ = static_cast<TDownloadChoice>(id - 100);
            if (code == BN_DOUBLECLICKED)
                End(choice_);
        }
        return true;
    }

    // Accepted tells that the dialog ran and ended through one of its commands.
    void End(TDownloadChoice choice)
    {
        Result = choice;
        Accepted = true;
        EndWith(choice);
    }

    TDownloadChoice Result = dcCancelled;

private:
    std::string text_;
    // Matches the option InitDialog checks, so OK without a click returns what the user sees.
    TDownloadChoice choice_ = dcAutomatic;
};

}  // namespace

TStatus AskDownload(const std::string& text, TDownloadChoice& choice)
{
    TAskDownloadDlg dialog(text);
    const TStatus shown = dialog.ShowModal();
    if (shown.WasDeclined())
        return RaiseLastOSError("Cannot show the dialog NEED_DOWNLOAD_DLG");
    YB_TRY(shown);
    // Reached after both checks pass; on a failure the caller's choice keeps its old value.
    choice = dialog.Result;
    return TStatus::Success();
}
