// Modal dialogs run from dialog templates through one shared dialog procedure.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

// The module every dialog loads its template (and the icons the template names) from:
// the program itself, or a package's custom dialogs library once the run has loaded it.
extern HMODULE DialogModule;

// Posted when the dialog becomes visible; its handler runs OnShow inside the modal loop.
constexpr UINT WM_DIALOGSHOWN = WM_USER + 100;

class TDialogObj;
using TDialogEvent = std::function<void(TDialogObj&)>;

// Cancel, Abort, Retry, Ignore, Yes, No and Close: the commands that end a dialog by default.
inline bool IsClosingCommand(WPARAM command)
{
    return command >= IDCANCEL && command <= IDCLOSE;
}

// One modal dialog. Create it, call ShowModal once, and let it go out of scope: the
// window exists only during ShowModal, so the object is never reused.
class TDialogObj {
public:
    TDialogObj(HWND parentWindow, const char* templateName);
    virtual ~TDialogObj() = default;
    TDialogObj(const TDialogObj&) = delete;
    TDialogObj& operator=(const TDialogObj&) = delete;

    virtual void SetItemText(int controlId, const std::string& text);
    virtual void InitDialog(HWND dialog);
    virtual bool HandleCommand(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool WindowShown(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the dialog and returns Accepted; false when the template cannot be loaded.
    // An error raised by a handler or by OnShow ends the dialog and is raised again here.
    virtual bool ShowModal();

    // Ends the running dialog; DialogBoxParam returns code.
    void EndWith(INT_PTR code);

    const char* TemplateName;
    HWND ParentWindow;
    HWND DialogHandle = nullptr;
    bool Accepted = false;
    // What the last ShowModal's dialog ended with; -1 when it could not be shown.
    INT_PTR ModalResult = 0;
    std::string WindowCaption;
    TDialogEvent OnShow;
    bool Centered = true;
    // Where the template comes from; none means DialogModule.
    HMODULE TemplateModule = nullptr;

private:
    friend INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // WM_SHOWWINDOW also arrives when the window is hidden; OnShow must still run only once.
    bool shownEventDone_ = false;
    std::exception_ptr handlerError_;
};

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
