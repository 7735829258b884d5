// The password dialog and the progress dialog of the setup run.
#pragma once

#include <functional>
#include <string>

#include "dialogs/win/ybDialogObj.h"

// Base of the setup dialogs: lets one waiting window message through before it starts.
class TSEDialog : public TDialogObj {
public:
    using TDialogObj::TDialogObj;
    TStatus ShowModal() override;
};

// ShowModal of a dialog none of whose handlers can fail (it has no OnShow and its handlers
// only answer the user): Accepted.
bool AnswerOf(TSEDialog& dialog);

// Judges one password attempt: true accepts it and closes the dialog.
using TPasswordCheck = std::function<bool(const std::string& password)>;

// Asks for a password until the check accepts one or the user cancels.
class TPasswordDlg : public TSEDialog {
public:
    // The longest password the check is given; longer entries are cut.
    static constexpr int MaxPasswordLength = 127;

    TPasswordDlg(HWND parentWindow, const std::string& caption, const std::string& prompt,
                 const std::string& errorText, const std::string& okText, const std::string& cancelText,
                 TPasswordCheck onCheck);

    void InitDialog(HWND dialog) override;
    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    TPasswordCheck OnCheck;
    std::string Prompt;
    std::string OkText;
    std::string CancelText;
    std::string ErrorText;

private:
    void TryPassword();
};

// True when the check accepted a password; false when the user cancelled.
bool RunPasswordDlg(const std::string& caption, const std::string& prompt, const std::string& errorText,
                    const std::string& okText, const std::string& cancelText, TPasswordCheck onCheck);

class TProgressDlg;
// The work shown by the progress dialog. It runs once the dialog is visible, calls
// SetPosition and pumps messages between its steps, stops when SetPosition answers false,
// and ends with CloseProgress. When it fails the dialog ends and ShowModal fails with its
// error.
using TProgressRoutine = std::function<TStatus(TProgressDlg& dialog)>;

class TProgressDlg : public TSEDialog {
public:
    TProgressDlg(HWND parentWindow, const std::string& caption, const std::string& progressText,
                 const std::string& cancelText, TProgressRoutine routine);

    void InitDialog(HWND dialog) override;
    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Moves the bar to position (0 to 100); false once the user asked to cancel.
    bool SetPosition(int position);
    // Ends the dialog; ShowModal returns success.
    void CloseProgress(bool success);

    bool Cancelled = false;
    std::string ProgressText;
    std::string CancelText;
};
