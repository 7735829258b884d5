// Modal dialogs run from dialog templates through one shared dialog procedure.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "rtl/Errors.h"
#include "rtl/win/Handles.h"

// The module every dialog loads its template (and the icons the template names) from:
// the program itself, or a package's custom dialogs library once the run has loaded it.
extern HMODULE DialogModule;

// Owns a library of replacement dialog templates: while it holds one, every dialog comes
// from it; once it lets go, the program's own templates take over again.
class TDialogLibrary {
public:
    TDialogLibrary() = default;
    TDialogLibrary(const TDialogLibrary&) = delete;
    TDialogLibrary& operator=(const TDialogLibrary&) = delete;
    ~TDialogLibrary() { Unload(); }

    void Adopt(HMODULE library);
    void Unload();
    bool Loaded() const { return library_.Valid(); }

private:
    TModuleHandle library_;
};

// Posted when the dialog becomes visible; its handler runs OnShow inside the modal loop.
constexpr UINT WM_DIALOGSHOWN = WM_USER + 100;

class TDialogObj;
// An event whose step fails ends the dialog; ShowModal then fails with its error.
using TDialogEvent = std::function<TStatus(TDialogObj&)>;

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
    // Runs the dialog: done when it ended Accepted, declined otherwise and when the template
    // cannot be loaded. The failure of a handler or of OnShow ends the dialog and is the
    // failure of ShowModal.
    virtual TStatus ShowModal();

    // Ends the running dialog; DialogBoxParam returns code.
    void EndWith(INT_PTR code);
    // For a handler whose step failed: ends the running dialog and keeps the thread's error
    // for ShowModal, so that it reaches the caller and not the system's modal loop.
    void EndWithFailure();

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
    // The first failure of a handler, until ShowModal hands it on.
    bool handlerFailed_ = false;
    TError handlerError_;
};

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A length the program places in pixels at 96 DPI, in pixels of the window's screen. The
// dialog manager scales what the templates give; what the program places itself must follow.
int ScaledPixels(HWND window, int pixels);
