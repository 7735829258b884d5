/*
 * Shows the switches help as a modal dialog. One text is cut into lines when the dialog
 * initialises, and each line goes to a control chosen by its position and by whether it holds a
 * tab.
 */
#include "setup/win/ybSwitchesDlg.h"

#include <string>

#include "dialogs/win/ybDialogObj.h"
#include "rtl/win/OSError.h"
#include "run/ybCommandLine.h"
#include "ybResIDs.h"

namespace {

// The help text's lines: the usage line, "SWITCH<tab>text" rows, the exit code; each goes to
// its own control, so that the columns line up whatever the font.
class TSwitchesDlg : public TDialogObj {
public:
    TSwitchesDlg() : TDialogObj(nullptr, "SWITCHES_DLG") { TemplateModule = GetModuleHandleW(nullptr); }

    void InitDialog(HWND dialog) override
    {
        TDialogObj::InitDialog(dialog);
        const std::string text = kSwitchesHelp;
        int row = -1;  // the usage line comes first
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            // Steps over the two-character line break. On a last line without one, end is the text
            // size, so start lands beyond it and the loop stops.
            start = end + 2;
            const size_t tab = line.find('\t');
            if (line.empty())
                continue;
            if (row < 0)
                SetItemText(IDC_USAGE_LINE, line);
            else if (tab != std::string::npos && row < YB_USAGE_ROWS) {
                // Row 2 goes to IDC_USAGE_SWITCH + 2 and IDC_USAGE_TEXT + 2, so both id ranges
                // must stay consecutive for YB_USAGE_ROWS rows.
                SetItemText(IDC_USAGE_SWITCH + row, line.substr(0, tab));
                SetItemText(IDC_USAGE_TEXT + row, line.substr(tab + 1));
            } else
                SetItemText(IDC_USAGE_EXIT, line);
            // The usage line moves row from -1 to 0 and each tabbed line adds one; other lines
            // leave it alone.
            row += tab != std::string::npos || row < 0 ? 1 : 0;
        }
    }

    bool HandleCommand(UINT, WPARAM wParam, LPARAM) override
    {
        if (wParam != IDOK && !IsClosingCommand(wParam))
            return false;
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
};

}  // namespace

TStatus ShowSwitchesHelp()
{
    TSwitchesDlg dialog;
    if (dialog.ShowModal().Failed())
        return TStatus::Failure();
    if (dialog.ModalResult == -1)
        return RaiseLastOSError("Cannot show the dialog SWITCHES_DLG");
    return TStatus::Success();
}
