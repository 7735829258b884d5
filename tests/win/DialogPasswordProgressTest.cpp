// The password dialog with a checking callback, and the progress dialog with its routine,
// each played by a user on a helper thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <vector>

#include "DialogAnswer.h"
#include "DialogUser.h"
#include "dialogs/win/ybDialogs.h"
#include "ybDialogIDs.h"

namespace {

// Both dialogs are driven from two sides: the test's thread runs the modal dialog with its
// callback or routine, while a TDialogUser works the controls from a helper thread. For passwords
// the callback records each attempt, and the record is compared once the dialog has closed. For
// progress the routine runs inside the dialog and has to pump messages, or the user's actions
// would never be handled. A shared step counter keeps the two in order, so that no side looks at
// the bar too early.
const char* const Caption = "Unlock Test Package";
const char* const ErrorLine = "Wrong password.";

// A password dialog whose check accepts "right" and records every attempt.
class PasswordDialog : public ::testing::Test {
protected:
    // Blocks until the dialog ends. A callback result of false keeps the dialog open for another
    // attempt, so one run can add several entries to attempts.
    bool Run()
    {
        return RunPasswordDlg(Caption, "Enter the password:", ErrorLine, "Go", "Stop", [this](const std::string& text) {
            attempts.push_back(text);
            return text == "right";
        });
    }

    std::vector<std::string> attempts;
};

TEST_F(PasswordDialog, ARejectedAttemptKeepsTheDialogSelectsTheEntryAndTypingClearsTheError)
{
    TDialogUser user(Caption, [](TRobot& robot, HWND dialog) {
        robot.ExpectControlText(dialog, IDC_DLG_TEXT, "Enter the password:");
        robot.ExpectControlText(dialog, IDOK, "Go");
        robot.ExpectControlText(dialog, IDCANCEL, "Stop");
        // The error line must start empty, otherwise finding the text after the first attempt
        // would prove nothing.
        robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, "");

        robot.Type(dialog, IDC_PASSWORD, "wrong");
        robot.Click(dialog, IDOK);
        robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, ErrorLine);
        if (!IsWindowVisible(dialog))
            throw ERobotError("the dialog closed on a wrong password");
        // Start 0 and end 5 cover the five characters of "wrong".
        if (robot.Selection(dialog, IDC_PASSWORD) != std::make_pair(0, 5))
            throw ERobotError("the rejected password is not selected");
        // With the selection and the focus both in place, the user can type the next attempt
        // straight away.
        if (robot.FocusOf(dialog) != robot.Control(dialog, IDC_PASSWORD))
            throw ERobotError("the password entry lost the focus");

        // The first key replaces the selected attempt and removes the error line.
        robot.Type(dialog, IDC_PASSWORD, "r");
        robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, "");
        // Typed in two parts so that the error line can be checked after the first key. Had "r"
        // not replaced the selection, the second attempt would read "wrongright".
        robot.Type(dialog, IDC_PASSWORD, "ight");
        robot.Click(dialog, IDOK);
        robot.WaitUntilGone(dialog);
    });
    EXPECT_TRUE(Run());
    EXPECT_EQ(user.Result(), "");
    EXPECT_EQ(attempts, (std::vector<std::string>{"wrong", "right"}));
}

TEST_F(PasswordDialog, ALongPasswordReachesTheCheckCutTo127Characters)
{
    // 200 characters with a change of letter after 120: cut to 127 they leave 120 times "a" and 7
    // times "b", which shows that the beginning is kept and where the cut falls.
    const std::string entered = std::string(120, 'a') + std::string(80, 'b');
    TDialogUser user(Caption, [&](TRobot& robot, HWND dialog) {
        robot.SetText(dialog, IDC_PASSWORD, entered);
        robot.Click(dialog, IDOK);
        // Waiting for the error line makes sure that the check has run before the dialog is
        // cancelled.
        robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, ErrorLine);
        robot.Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(user.Result(), "");
    EXPECT_EQ(attempts, std::vector<std::string>{entered.substr(0, TPasswordDlg::MaxPasswordLength)});
}

TEST_F(PasswordDialog, CancellingReturnsFalseWithoutCheckingTheEntry)
{
    const std::vector<std::pair<const char*, TUserSteps>> cancels = {
        {"Escape", [](TRobot& robot, HWND dialog) { robot.PressKey(dialog, VK_ESCAPE); }},
        {"Cancel button", [](TRobot& robot, HWND dialog) { robot.Click(dialog, IDCANCEL); }},
        {"close box", [](TRobot& robot, HWND dialog) { robot.Close(dialog); }},
    };
    for (const auto& [how, cancel] : cancels) {
        TDialogUser user(Caption, [&](TRobot& robot, HWND dialog) {
            // The correct password is entered, so a cancel that submitted it by mistake would be
            // accepted and make Run return true.
            robot.Type(dialog, IDC_PASSWORD, "right");
            cancel(robot, dialog);
            robot.WaitUntilGone(dialog);
        });
        EXPECT_FALSE(Run()) << how;
        EXPECT_EQ(user.Result(), "") << how;
    }
    // The list is shared by all the rounds above, so one check of any of them would show here.
    EXPECT_TRUE(attempts.empty());
}

TEST_F(PasswordDialog, EnterSubmitsTheEntry)
{
    TDialogUser user(Caption, [](TRobot& robot, HWND dialog) {
        robot.Type(dialog, IDC_PASSWORD, "right");
        robot.PressKey(dialog, VK_RETURN);
        robot.WaitUntilGone(dialog);
    });
    EXPECT_TRUE(Run());
    EXPECT_EQ(user.Result(), "");
    EXPECT_EQ(attempts, std::vector<std::string>{"right"});
}

const char* const ProgressCaption = "Extracting Test Package";

// The routine and the user take turns: each waits for the other's step.
struct TProgressPlay {
    // Written by the user's thread and read by the routine's, hence atomic. The other fields are
    // touched only by the routine and, after the dialog has closed, by the test on the same
    // thread.
    std::atomic<int> userStep{0};
    // -1 is no position the bar can report, so it shows that the routine never ran.
    int positionAtStart = -1;
    std::vector<bool> answers;
};

// Reads the bar from within the routine, on the dialog's own thread, as a counterpart to the
// user's reading from outside.
int OwnBarPosition(TProgressDlg& dialog)
{
    return static_cast<int>(SendDlgItemMessageA(dialog.DialogHandle, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0));
}

TEST(ProgressDialog, StartsAt3PercentMovesWithTheRoutineAndEndsWithItsSuccess)
{
    for (const bool success : {true, false}) {
        TProgressPlay play;
        TDialogUser user(ProgressCaption, [&](TRobot& robot, HWND dialog) {
            robot.ExpectControlText(dialog, IDC_DLG_TEXT, "Copying files");
            robot.ExpectControlText(dialog, IDCANCEL, "Stop");
            // This must come before userStep becomes 1, because from then on the routine is free
            // to move the bar to 60.
            if (robot.ProgressPosition(dialog, IDC_PROGRESS_BAR) != 3)
                throw ERobotError("the bar does not start at 3 %");
            play.userStep = 1;
            robot.WaitUntil([&] { return robot.ProgressPosition(dialog, IDC_PROGRESS_BAR) == 60; }, "the bar at 60 %");
            play.userStep = 2;
            robot.WaitUntilGone(dialog);
        });
        TProgressDlg dialog(nullptr, ProgressCaption, "Copying files", "Stop", [&](TProgressDlg& shown) {
            play.positionAtStart = OwnBarPosition(shown);
            // Pumping while waiting keeps the dialog answering the user's messages; a plain wait
            // would leave both threads waiting for each other.
            PumpUntil([&] { return play.userStep == 1; }, user);
            play.answers.push_back(shown.SetPosition(60));
            // The bar is held at 60 until the user has seen it; closing at once could take the
            // window away first.
            PumpUntil([&] { return play.userStep == 2; }, user);
            shown.CloseProgress(success);
            return TStatus::Success();
        });
        // The answer is the value given to CloseProgress. The routine returns Success in both
        // rounds, which only says that no error occurred.
        EXPECT_EQ(ModalAnswer(dialog), success);
        EXPECT_EQ(user.Result(), "");
        EXPECT_EQ(play.positionAtStart, 3);
        EXPECT_EQ(play.answers, std::vector<bool>{true});
    }
}

TEST(ProgressDialog, CancelOnlyAsksTheRoutineToStopAndTwiceIsLikeOnce)
{
    const std::vector<std::pair<const char*, TUserSteps>> cancels = {
        {"Cancel button twice",
         [](TRobot& robot, HWND dialog) {
             robot.Click(dialog, IDCANCEL);
             robot.Click(dialog, IDCANCEL);
         }},
        {"close box", [](TRobot& robot, HWND dialog) { robot.Close(dialog); }},
    };
    for (const auto& [how, cancel] : cancels) {
        TProgressPlay play;
        bool stillShownAfterCancel = false;
        TDialogUser user(ProgressCaption, [&](TRobot& robot, HWND dialog) {
            cancel(robot, dialog);
            // Set only after the whole cancel sequence, so the routine cannot go on between the
            // first and the second click.
            play.userStep = 1;
            robot.WaitUntilGone(dialog);
        });
        TProgressDlg dialog(nullptr, ProgressCaption, "Copying files", "Stop", [&](TProgressDlg& shown) {
            // Cancel requests arrive while the routine pumps between its steps.
            PumpUntil([&] { return play.userStep == 1 && shown.Cancelled; }, user);
            stillShownAfterCancel = IsWindowVisible(shown.DialogHandle) != FALSE;
            // Two calls show that the cancel request stays in force and is not used up by the
            // first refusal.
            play.answers.push_back(shown.SetPosition(40));
            play.answers.push_back(shown.SetPosition(50));
            shown.CloseProgress(false);
            return TStatus::Success();
        });
        EXPECT_FALSE(ModalAnswer(dialog)) << how;
        EXPECT_EQ(user.Result(), "") << how;
        // The flag must still be readable on the object after the window is gone.
        EXPECT_TRUE(dialog.Cancelled) << how;
        EXPECT_TRUE(stillShownAfterCancel) << how;
        EXPECT_EQ(play.answers, (std::vector<bool>{false, false})) << how;
    }
}

// The extraction runs as the routine: its failure ends the dialog and is the caller's.
TEST(ProgressDialog, ARoutineThatFailsEndsTheDialogAndShowModalFailsWithItsError)
{
    HWND window = nullptr;
    TProgressDlg dialog(nullptr, ProgressCaption, "Copying files", "Stop", [&](TProgressDlg& shown) {
        window = shown.DialogHandle;
        shown.SetPosition(50);
        // The routine returns without calling CloseProgress, so the failed status alone has to end
        // the dialog.
        return Raise(TErrorKind::DecompressionError, "Data error");
    });
    EXPECT_TRUE(dialog.ShowModal().Failed());
    const TError error = TakeError();
    // Is also accepts the broader kind, so callers that handle stream errors catch this one, while
    // Kind keeps the exact cause.
    EXPECT_TRUE(error.Is(TErrorKind::StreamError));
    EXPECT_EQ(error.Kind, TErrorKind::DecompressionError);
    EXPECT_EQ(error.Message, "Data error");
    // Proves that the routine ran, as the next check would also hold for a null handle.
    EXPECT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
