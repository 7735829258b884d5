// The shell's folder browser with the program's caption, played in-process: the browser
// takes its selection by a message whose argument points into this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "DialogUser.h"
#include "dialogs/win/ybFolderDlg.h"

namespace {

// The tests open the real folder browser through BrowseForFolder while a TDialogUser, set up
// beforehand, finds the window by its caption and plays the user's steps. The call blocks until
// the browser closes, so the user must exist before it; afterwards an empty Result() means that
// the steps went through. Between them the tests cover the path returned, the path left alone on
// cancel, and the browser's caption, title and position.
const char* const Caption = "Choose Target Folder";
const char* const Title = "Where should Demo go?";

// EnumChildWindows calls this for the browser's child windows; data is the address of a bool that
// is set on a match and otherwise left as it was, so the caller must start it at false.
BOOL CALLBACK FindTitle(HWND child, LPARAM data)
{
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::string(text) == Title) {
        *reinterpret_cast<bool*>(data) = true;
        // FALSE ends the enumeration, as one match is enough.
        return FALSE;
    }
    return TRUE;
}

void SelectAndConfirm(TRobot& robot, HWND browser, const std::string& folder)
{
    // TRUE says that the argument is a path string and not an item identifier list. SendMessageA
    // returns only after the browser has handled it, so OK is clicked with the new selection in
    // place.
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    robot.Click(browser, IDOK);
    robot.WaitUntilGone(browser);
}

TEST(FolderBrowser, AChosenFolderComesBackWithoutATrailingBackslashADriveRootWithOne)
{
    // A drive root must keep its backslash, since "C:" alone means the current folder of that
    // drive.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\windows\\system32\\", "C:\\windows\\system32"},
        {"C:\\windows", "C:\\windows"},
        {"C:\\", "C:\\"},
    };
    for (const auto& [selected, expected] : cases) {
        TDialogUser user(Caption, [&](TRobot& robot, HWND browser) { SelectAndConfirm(robot, browser, selected); });
        // The starting path differs from each expected result, so a call that left it untouched
        // would be noticed.
        std::string folder = "C:\\before";
        EXPECT_TRUE(BrowseForFolder(nullptr, Caption, Title, "OK", "Cancel", folder)) << selected;
        EXPECT_EQ(user.Result(), "") << selected;
        EXPECT_EQ(folder, expected);
    }
}

TEST(FolderBrowser, CancellingLeavesThePathAsItWas)
{
    const std::vector<std::pair<const char*, TUserSteps>> cancels = {
        {"Cancel button", [](TRobot& robot, HWND browser) { robot.Click(browser, IDCANCEL); }},
        {"Escape", [](TRobot& robot, HWND browser) { robot.PressKey(browser, VK_ESCAPE); }},
    };
    for (const auto& [how, cancel] : cancels) {
        TDialogUser user(Caption, [&](TRobot& robot, HWND browser) {
            // Another folder is selected first, so the test would notice a cancel that still
            // handed back the selection.
            SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\windows"));
            cancel(robot, browser);
            robot.WaitUntilGone(browser);
        });
        std::string folder = "C:\\Program Files\\Demo";
        EXPECT_FALSE(BrowseForFolder(nullptr, Caption, Title, "OK", "Cancel", folder)) << how;
        EXPECT_EQ(user.Result(), "") << how;
        EXPECT_EQ(folder, "C:\\Program Files\\Demo") << how;
    }
}

TEST(FolderBrowser, CarriesTheCaptionAndTitleAndIsCentredOnTheScreen)
{
    RECT place = {};
    bool titleShown = false;
    TDialogUser user(Caption, [&](TRobot& robot, HWND browser) {
        GetWindowRect(browser, &place);
        EnumChildWindows(browser, FindTitle, reinterpret_cast<LPARAM>(&titleShown));
        robot.Click(browser, IDCANCEL);
        robot.WaitUntilGone(browser);
    });
    std::string folder;
    BrowseForFolder(nullptr, Caption, Title, "OK", "Cancel", folder);
    // If the user's steps failed, place could still be all zeros, and the checks below would mean
    // nothing.
    ASSERT_EQ(user.Result(), "");
    EXPECT_TRUE(titleShown);
    const int centreX = (place.left + place.right) / 2, centreY = (place.top + place.bottom) / 2;
    // The two pixels allow for the halves lost in the integer divisions.
    EXPECT_NEAR(centreX, GetSystemMetrics(SM_CXFULLSCREEN) / 2, 2);
    EXPECT_NEAR(centreY, GetSystemMetrics(SM_CYFULLSCREEN) / 2, 2);
}

TEST(FolderBrowser, AnEmptyCaptionKeepsTheShellsOwn)
{
    std::string caption;
    // The shell's wording is not known here, so the user gets no caption to look for and reads the
    // one it finds.
    TDialogUser user("", [&](TRobot& robot, HWND browser) {
        caption = robot.Text(browser);
        robot.Click(browser, IDCANCEL);
        robot.WaitUntilGone(browser);
    });
    std::string folder;
    EXPECT_FALSE(BrowseForFolder(nullptr, "", Title, "OK", "Cancel", folder));
    EXPECT_EQ(user.Result(), "");
    EXPECT_FALSE(caption.empty());
    EXPECT_NE(caption, Caption);
}

}  // namespace
