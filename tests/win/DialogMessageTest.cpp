// The notification, license and confirmation dialogs: their texts, and which way of ending
// them gives which answer.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DialogUser.h"
#include "dialogs/win/ybDialogsSL.h"
#include "ybDialogIDs.h"

namespace {

// Each test here pairs ways of ending a dialog with the answer expected from it. PlayEnding starts
// a user for the caption, then calls the dialog function, which blocks until the user has checked
// the texts and carried out the ending. A table row holds the steps and the answer, so one set of
// text checks serves all endings of a dialog, which is shown afresh for each of them.
struct TEnding {
    const char* How;
    TUserSteps End;
    bool Accepted;
};

// The id is captured by value because the steps run long after this function has returned.
TUserSteps ClickOn(int id)
{
    return [id](TRobot& robot, HWND dialog) { robot.Click(dialog, id); };
}

TUserSteps Press(WORD key)
{
    return [key](TRobot& robot, HWND dialog) { robot.PressKey(dialog, key); };
}

void CloseBox(TRobot& robot, HWND dialog)
{
    robot.Close(dialog);
}

// Shows the dialog through run, checks what it shows with check, ends it as ending says.
void PlayEnding(const char* caption, const TEnding& ending, const TUserSteps& check, bool (*run)())
{
    TDialogUser user(caption, [&](TRobot& robot, HWND dialog) {
        // The texts are checked before the ending, while the window still exists; an exception
        // from the check skips the ending.
        check(robot, dialog);
        ending.End(robot, dialog);
        robot.WaitUntilGone(dialog);
    });
    // run is a plain function pointer, so only lambdas without captures fit, and whatever they
    // need must be a literal or a constant at namespace scope.
    EXPECT_EQ(run(), ending.Accepted) << ending.How;
    EXPECT_EQ(user.Result(), "") << ending.How;
}

TEST(MessageDialog, ShowsItsTextsAndEveryWayOfClosingReturnsFalse)
{
    // Even the OK button gives false: a notification has nothing to accept, so its result says
    // nothing about how it was closed.
    const std::vector<TEnding> endings = {
        {"OK button", ClickOn(IDOK), false},
        {"Enter", Press(VK_RETURN), false},
        {"Escape", Press(VK_ESCAPE), false},
        {"close box", CloseBox, false},
    };
    for (const TEnding& ending : endings)
        PlayEnding("Information", ending,
                   [](TRobot& robot, HWND dialog) {
                       robot.ExpectControlText(dialog, IDC_DLG_TEXT, "Setup aborted.");
                       robot.ExpectControlText(dialog, IDOK, "Close");
                   },
                   [] { return ShowMessageDlg("Information", "Setup aborted.", "Close"); });
}

TEST(ConfirmDialog, YesAcceptsAndEveryOtherWayRefuses)
{
    // Only Yes, by click or as the default button on Enter, gives true; closing the window any
    // other way must never count as consent.
    const std::vector<TEnding> endings = {
        {"Yes button", ClickOn(IDYES), true},
        {"Enter on the default Yes", Press(VK_RETURN), true},
        {"No button", ClickOn(IDNO), false},
        {"Escape", Press(VK_ESCAPE), false},
        {"close box", CloseBox, false},
    };
    for (const TEnding& ending : endings)
        PlayEnding("Welcome", ending,
                   [](TRobot& robot, HWND dialog) {
                       robot.ExpectControlText(dialog, IDC_DLG_TEXT, "Install Demo?\r\nIt takes a minute.");
                       robot.ExpectControlText(dialog, IDYES, "Ja");
                       robot.ExpectControlText(dialog, IDNO, "Nein");
                   },
                   [] { return RunConfirmDlg("Welcome", "Install Demo?\r\nIt takes a minute.", "Ja", "Nein"); });
}

TEST(ConfirmDialog, EmptyButtonTextsGiveButtonsWithoutCaptions)
{
    // Unlike an empty window caption, which keeps the template's, an empty button text is applied
    // as it is.
    PlayEnding("Blank Buttons", {"No button", ClickOn(IDNO), false},
               [](TRobot& robot, HWND dialog) {
                   robot.ExpectControlText(dialog, IDYES, "");
                   robot.ExpectControlText(dialog, IDNO, "");
               },
               [] { return RunConfirmDlg("Blank Buttons", "question", "", ""); });
}

// The same constant is the text passed in and the text expected back, so line breaks must come
// through unchanged.
const char* const License = "1. Terms\r\nYou may use this product.\r\n2. No warranty.";

TEST(LicenseDialog, ShowsTheTextUnselectedAndOnlyYesAccepts)
{
    const std::vector<TEnding> endings = {
        {"Yes button", ClickOn(IDYES), true},
        {"No button", ClickOn(IDNO), false},
        {"Escape", Press(VK_ESCAPE), false},
    };
    for (const TEnding& ending : endings)
        PlayEnding("License Agreement", ending,
                   [](TRobot& robot, HWND dialog) {
                       robot.ExpectControlText(dialog, IDC_DLG_TEXT, License);
                       // RunLicenseDlg takes only the license text, so the button captions are
                       // fixed; the ampersand marks the access key and is part of the control's
                       // text.
                       robot.ExpectControlText(dialog, IDYES, "&Yes");
                       robot.ExpectControlText(dialog, IDNO, "&No");
                       const auto selection = robot.Selection(dialog, IDC_DLG_TEXT);
                       // Equal start and end mean that nothing is selected. An edit control that
                       // gets the focus in a dialog is normally selected whole, which would show
                       // the entire license highlighted.
                       if (selection.first != selection.second)
                           throw ERobotError("the license text is selected");
                   },
                   [] { return RunLicenseDlg(License); });
}

}  // namespace
