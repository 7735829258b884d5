// The notification, license and confirmation dialogs of the setup run. Texts are shown
// as given: callers turn the package's \n escapes into line breaks first.
#pragma once

#include <string>

#include "dialogs/win/ybDialogs.h"

// A notice with one button; it never sets Accepted.
class TMessageDlg : public TSEDialog {
public:
    TMessageDlg(HWND parentWindow, const std::string& caption, const std::string& messageText,
                const std::string& okText);

    void InitDialog(HWND dialog) override;
    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string MessageText;
    std::string OkText;
};

// Shows the notice; always false, since the dialog only informs.
bool ShowMessageDlg(const std::string& caption, const std::string& messageText, const std::string& okText);

// The license text with Yes and No; the template's caption stays.
class TLicenseDlg : public TSEDialog {
public:
    TLicenseDlg(HWND parentWindow, const std::string& licenseText);

    void InitDialog(HWND dialog) override;
    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string LicenseText;
};

// True when the user accepted the license with Yes.
bool RunLicenseDlg(const std::string& licenseText);

// A yes/no question.
class TConfirmDlg : public TSEDialog {
public:
    TConfirmDlg(HWND parentWindow, const std::string& caption, const std::string& messageText,
                const std::string& yesText, const std::string& noText);

    void InitDialog(HWND dialog) override;
    bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string MessageText;
    std::string YesText;
    std::string NoText;
};

// True when the user answered Yes; Escape and closing count as No.
bool RunConfirmDlg(const std::string& caption, const std::string& messageText, const std::string& yesText,
                   const std::string& noText);
