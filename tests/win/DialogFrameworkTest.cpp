// The dialog framework: templates from the dialog module, captions, the commands that end a
// dialog, OnShow inside the modal loop, errors raised by handlers, a replaced module.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogAnswer.h"
#include "DialogUser.h"
#include "components/win/dInetSetup.h"
#include "dialogs/win/ybDialogs.h"
#include "dialogs/win/ybDialogsSL.h"
#include "dialogs/win/ybFolderDlg.h"
#include "rtl/Errors.h"
#include "rtl/win/Handles.h"
#include "support/WinTestSupport.h"
#include "rtl/win/MessagePump.h"
#include "ybDialogIDs.h"

namespace {

using TDialogFactory = std::function<std::unique_ptr<TDialogObj>()>;

// The progress dialog ends only through its routine: this one waits for a cancel request.
TStatus RunUntilCancelled(TProgressDlg& dialog)
{
    // SetPosition returns false once a cancel has been requested. The routine runs on the dialog's
    // own thread, so the click is only handled when the loop pumps; the wait ends at the first
    // input or after 10 ms and keeps the loop from spinning.
    while (dialog.SetPosition(50)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
    dialog.CloseProgress(false);
    return TStatus::Success();
}

// One dialog to be shown and what its template should bring. Make builds a fresh object for each
// showing, so no state carries over from one test to the next.
struct TTemplateCase {
    const char* Template;
    const char* Caption;
    bool HasIcon;
    TDialogFactory Make;
};

// Every setup dialog, made with an empty caption so that its template's caption shows.
std::vector<TTemplateCase> TemplateCases()
{
    return {
        {"DLG_PASSWORD", "Decrypting Files", true,
         [] {
             return std::make_unique<TPasswordDlg>(nullptr, "", "prompt", "wrong", "OK", "Cancel",
                                                   [](const std::string&) { return false; });
         }},
        {"DLG_PROGRESS", "Progress", true,
         [] { return std::make_unique<TProgressDlg>(nullptr, "", "working", "Cancel", RunUntilCancelled); }},
        {"DLG_NOTIFY", "Message", true, [] { return std::make_unique<TMessageDlg>(nullptr, "", "text", "OK"); }},
        {"DLG_LICENSE", "License Agreement", false, [] { return std::make_unique<TLicenseDlg>(nullptr, "terms"); }},
        {"DLG_CONFIRM", "Cofirmation", true,
         [] { return std::make_unique<TConfirmDlg>(nullptr, "", "question", "Yes", "No"); }},
    };
}

// What the user saw in the open dialog, kept because the window is gone by the time the test
// compares it.
struct TShownTemplate {
    std::string Caption;
    bool HasIcon = false;
};

// Shows the dialog, reads what its template brought, and closes it through the system menu.
TShownTemplate ShowAndClose(const TTemplateCase& testCase, const std::string& expectedCaption)
{
    TShownTemplate shown;
    // The user looks for the window under the expected caption, so a wrong caption already shows
    // up as a failed user and not only in the later comparison.
    TDialogUser user(expectedCaption, [&](TRobot& robot, HWND dialog) {
        shown.Caption = robot.Text(dialog);
        // STM_GETICON gives 0 when the control holds no icon, and the message also yields 0 when
        // the dialog has no such control, as a template without an icon may.
        shown.HasIcon = SendDlgItemMessageA(dialog, IDC_DLG_ICON, STM_GETICON, 0, 0) != 0;
        robot.Close(dialog);
        robot.WaitUntilGone(dialog);
    });
    // The temporary pointer from Make lives to the end of this statement, so the dialog object
    // outlasts its modal loop.
    EXPECT_FALSE(ModalAnswer(*testCase.Make())) << testCase.Template;
    EXPECT_EQ(user.Result(), "") << testCase.Template;
    return shown;
}

TEST(DialogFramework, EmptyCaptionKeepsTheTemplateCaptionAndClosingCountsAsRefusal)
{
    for (const TTemplateCase& testCase : TemplateCases()) {
        const TShownTemplate shown = ShowAndClose(testCase, testCase.Caption);
        EXPECT_EQ(shown.Caption, testCase.Caption) << testCase.Template;
        EXPECT_EQ(shown.HasIcon, testCase.HasIcon) << testCase.Template;
    }
}

// Puts DialogModule back when a test replaced it.
class TDialogModuleScope {
public:
    // DialogModule is shared by all dialogs, so a replacement would leak into later tests. The
    // destructor restores it even when a failed ASSERT leaves the test early.
    explicit TDialogModuleScope(HMODULE module) : saved_(DialogModule) { DialogModule = module; }
    ~TDialogModuleScope() { DialogModule = saved_; }

private:
    HMODULE saved_;
};

TEST(DialogFramework, AReplacedModuleBringsEveryTemplateAndItsIcons)
{
    TModuleHandle library(LoadLibraryA((TestProgramFolder() + "\\customdialogs.dll").c_str()));
    ASSERT_TRUE(library.Valid());
    // Declared after the library handle and therefore destroyed before it: DialogModule points
    // back to the old module before the handle is given up.
    TDialogModuleScope scope(library.Get());
    for (const TTemplateCase& testCase : TemplateCases()) {
        // The replacement's captions carry a prefix, for example "Packaged Progress", which proves
        // that the template came from there and not from the program's own module.
        const std::string caption = std::string("Packaged ") + testCase.Caption;
        const TShownTemplate shown = ShowAndClose(testCase, caption);
        EXPECT_EQ(shown.Caption, caption);
        EXPECT_EQ(shown.HasIcon, testCase.HasIcon) << testCase.Template;
    }

    // The shell's folder browser does not come from the dialog module.
    TDialogUser user("Browser Beside Packaged Dialogs", [](TRobot& robot, HWND browser) {
        robot.Click(browser, IDCANCEL);
    });
    std::string folder = "C:\\unchanged";
    EXPECT_FALSE(BrowseForFolder(nullptr, "Browser Beside Packaged Dialogs", "title", "OK", "Cancel", folder));
    EXPECT_EQ(user.Result(), "");
}

TEST(DialogFramework, ATemplateTheModuleLacksShowsNothingAndRefuses)
{
    // No user is started, because no window may appear. ModalAnswer also reports a failed
    // ShowModal, so a missing template has to count as a plain refusal and not as an error.
    for (const char* name : {"DLG_MISSING", ""}) {
        TDialogObj dialog(nullptr, name);
        bool shown = false;
        dialog.OnShow = [&](TDialogObj&) {
            shown = true;
            return TStatus::Success();
        };
        EXPECT_FALSE(ModalAnswer(dialog)) << name;
        EXPECT_FALSE(shown) << name;
    }
}

// The plain framework dialog ends on Cancel, Yes, No and the like, but only a subclass
// can accept.
TEST(DialogFramework, DefaultCommandsEndTheDialogWithoutAccepting)
{
    const std::vector<std::pair<const char*, TUserSteps>> ends = {
        {"Yes button", [](TRobot& robot, HWND dialog) { robot.Click(dialog, IDYES); }},
        {"No button", [](TRobot& robot, HWND dialog) { robot.Click(dialog, IDNO); }},
        {"Escape", [](TRobot& robot, HWND dialog) { robot.PressKey(dialog, VK_ESCAPE); }},
        {"close box", [](TRobot& robot, HWND dialog) { robot.Close(dialog); }},
    };
    for (const auto& [how, steps] : ends) {
        // The base class is run on the confirmation template, so its Yes button only ends the
        // dialog here, whereas TConfirmDlg accepts on the same button.
        TDialogObj dialog(nullptr, "DLG_CONFIRM");
        dialog.WindowCaption = "Plain Dialog";
        TDialogUser user("Plain Dialog", [&](TRobot& robot, HWND window) {
            steps(robot, window);
            robot.WaitUntilGone(window);
        });
        EXPECT_FALSE(ModalAnswer(dialog)) << how;
        EXPECT_EQ(user.Result(), "") << how;
    }
}

TEST(DialogFramework, OnShowRunsOnceInsideTheModalLoopOfTheVisibleDialog)
{
    TConfirmDlg dialog(nullptr, "Shown Event", "question", "Yes", "No");
    int calls = 0;
    bool visible = false, foreground = false, sameObject = false;
    dialog.OnShow = [&](TDialogObj& shown) {
        ++calls;
        // The handler must be given the very object that was shown, not a copy, because callers
        // act on the dialog through this reference.
        sameObject = &shown == &dialog;
        visible = IsWindowVisible(shown.DialogHandle) != FALSE;
        foreground = GetForegroundWindow() == shown.DialogHandle;
        // Answer as the user would, then keep pumping: the dialog must not show twice.
        SendMessageA(shown.DialogHandle, WM_COMMAND, IDYES, 0);
        // Twenty rounds give a repeated show notification time to arrive; it would raise calls
        // above 1.
        for (int i = 0; i < 20; ++i)
            PumpMessages();
        return TStatus::Success();
    };
    // The Yes sent from inside OnShow must survive the pumping and the handler's own successful
    // return.
    EXPECT_TRUE(ModalAnswer(dialog));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sameObject);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(foreground);
}

TEST(DialogFramework, AFailureInOnShowEndsTheDialogAndReachesTheCaller)
{
    TMessageDlg dialog(nullptr, "Failing Routine", "text", "OK");
    HWND window = nullptr;
    dialog.OnShow = [&](TDialogObj& shown) {
        window = shown.DialogHandle;
        // Raise records the error and returns a failed status; the test later collects the record
        // with TakeError.
        return Raise(TErrorKind::OSError, "disk full", ERROR_DISK_FULL);
    };
    // ShowModal is called directly because ModalAnswer would report the expected failure as a test
    // failure and take the error away.
    EXPECT_TRUE(dialog.ShowModal().Failed()) << "the failure was lost";
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::OSError);
    EXPECT_EQ(error.Code, static_cast<uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(error.Message, "disk full");
    // The window must be destroyed on the failure path too, not merely hidden.
    EXPECT_FALSE(IsWindow(window));
}

// The download list starts its worker from a handler: a worker that cannot start ends the
// list, and the caller hears why.
TEST(DialogFramework, AFailingHandlerOfTheListEndsItAndReachesTheCaller)
{
    TLVDialogInfoQX info;
    HWND window = nullptr;
    // The handler stands in for starting the worker: it notes the window and fails as if no thread
    // could be created.
    info.OnAccept = [&](TLVDialogInfoQX& dialog) {
        window = dialog.DialogHandle;
        return Raise(TErrorKind::OSError, "Cannot start a thread (8: Not enough memory.)", ERROR_NOT_ENOUGH_MEMORY);
    };
    TDialogUser user("Internet Setup", [](TRobot& robot, HWND dialog) {
        robot.PostClick(dialog, IDOK);
        robot.WaitUntilGone(dialog);
    });
    INT_PTR result = 0;
    EXPECT_FALSE(ListViewDlgExecute(info, result)) << "the failure was lost";
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::OSError);
    EXPECT_EQ(error.Code, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(error.Message, "Cannot start a thread (8: Not enough memory.)");
    EXPECT_EQ(user.Result(), "");
    // Without this check a handler that never ran would pass unnoticed, since IsWindow is false
    // for a null handle as well.
    EXPECT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
    // The info object outlives the window, so it must not keep a handle to a destroyed one.
    EXPECT_EQ(info.DialogHandle, nullptr);
}

TEST(DialogFramework, MessagesBeforeInitialisationAreLeftToTheSystem)
{
    // A window that was never initialised as a dialog carries no object.
    HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Windows sends WM_SETFONT to a dialog before WM_INITDIALOG, so the procedure has to cope
    // without an object; FALSE leaves the message to the default handling.
    EXPECT_EQ(DialogProc(window, WM_SETFONT, 0, 0), FALSE);
    // Even a cancel command, which would normally end a dialog, must be left alone when there is
    // no object to end.
    EXPECT_EQ(DialogProc(window, WM_COMMAND, IDCANCEL, 0), FALSE);
    DestroyWindow(window);
}

}  // namespace
