// The robot command playing the user of the demo program's dialogs, process to process, as
// the end-to-end tests of the setup program use it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DemoEvent.h"
#include "Robot.h"
#include "rtl/win/Handles.h"
#include "support/WinTestSupport.h"

namespace {

std::string Quote(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

// Runs robot.exe with the arguments; its exit code, or -1 when it does not end in time.
int RunRobot(const std::vector<std::string>& arguments)
{
    std::string commandLine = Quote(TestProgramFolder() + "\\robot.exe");
    for (const std::string& argument : arguments)
        commandLine += " " + Quote(argument);
    return RunCommandAndWait(commandLine, 3 * RobotDeadlineMs);
}

std::string Demo(const char* dialog)
{
    return Quote(TestProgramFolder() + "\\dialogdemo.exe") + " " + dialog;
}

struct TPlay {
    const char* What;
    std::vector<std::string> Script;
};

TEST(RobotCommand, PlaysEachDemoDialogToTheExpectedResult)
{
    const std::vector<TPlay> plays = {
        {"password: wrong, then right",
         {"start", Demo("password"), "wait", "Demo Product Setup", "type", "11", "guess", "click", "1", "expect", "12",
          "Wrong password. Please try again.", "type", "11", "x", "expect", "12", "", "settext", "11", "secret",
          "click", "1", "exitcode", "1"}},
        {"password: Escape", {"start", Demo("password"), "wait", "Demo Product Setup", "key", "escape", "exitcode", "0"}},
        // The demo holds its last step until it is signalled: both clicks reach an open dialog,
        // which stays open until the routine closes it.
        {"progress: cancel twice",
         {"start", Demo("progress"), "wait", "Demo Product Setup", "expect", "10",
          "Copying the files of Demo Product to your computer...", "expectpos", "104", "40", "click", "2", "click",
          "2", "expectpos", "104", "40", "signal", DemoStepEvent, "gone", "exitcode", "0"}},
        {"progress: completes",
         {"start", Demo("progress"), "wait", "Demo Product Setup", "expectpos", "104", "40", "signal", DemoStepEvent,
          "gone", "exitcode", "1"}},
        {"notification: Enter",
         {"start", Demo("notify"), "wait", "Information", "expect", "10", "Setup completed.", "key", "enter",
          "exitcode", "0"}},
        {"license: Yes",
         {"start", Demo("license"), "wait", "License Agreement", "expect", "6", "&Yes", "click", "6", "exitcode", "1"}},
        {"confirmation: Yes",
         {"start", Demo("confirm"), "wait", "Welcome", "expectcaption", "Welcome", "click", "6", "exitcode", "1"}},
        {"confirmation: close box",
         {"start", Demo("confirm"), "waitclass", "#32770", "close", "gone", "exitcode", "0"}},
        {"folder browser: Cancel",
         {"start", Demo("folder"), "wait", "Select Folder", "click", "2", "exitcode", "0"}},
    };
    for (const TPlay& play : plays)
        EXPECT_EQ(RunRobot(play.Script), 0) << play.What;
}

TEST(RobotCommand, FailsInsteadOfHangingAndRejectsMalformedScripts)
{
    EXPECT_EQ(RunRobot({"--timeout", "300", "wait", "No Such Window"}), 1);
    EXPECT_EQ(RunRobot({"click", "1"}), 2);
    EXPECT_EQ(RunRobot({"wave"}), 2);
    EXPECT_EQ(RunRobot({"start", Demo("notify"), "wait", "Information", "--timeout", "300", "expect", "10",
                        "Setup failed."}),
              1);
    // The failed script left the demo's notice open; close it as a user would.
    TRobot robot;
    HWND notice = robot.WaitForWindow({0, "Information", DialogClass, nullptr});
    robot.PressKey(notice, VK_RETURN);
    robot.WaitUntilGone(notice);
}

}  // namespace
