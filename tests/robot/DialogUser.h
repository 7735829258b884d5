// Plays the user of a dialog that the calling thread is about to run modally: a helper
// thread waits for the window, then runs the steps. A failed step is kept for the test
// and the dialog is sent Cancel, so that the test thread gets its modal call back.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "Robot.h"
#include "rtl/win/Thread.h"

using TUserSteps = std::function<void(TRobot& robot, HWND dialog)>;

class TDialogUser {
public:
    // Waits for a window of this process with the given caption (or any dialog when empty).
    TDialogUser(const std::string& caption, TUserSteps steps, DWORD timeoutMs = RobotDeadlineMs);
    ~TDialogUser();
    TDialogUser(const TDialogUser&) = delete;
    TDialogUser& operator=(const TDialogUser&) = delete;

    // Waits for the steps to end; the first failure, empty when all passed.
    std::string Result();
    // True once the steps have ended, passed or failed.
    bool Finished() const { return finished_; }

private:
    void Play(const std::string& caption, const TUserSteps& steps);

    TRobot robot_;
    std::string error_;
    std::atomic<bool> finished_{false};
    TFunctionThread thread_;
};

// Runs the calling thread's messages until condition holds or the user has finished;
// what a progress routine does between its steps.
void PumpUntil(const std::function<bool()>& condition, const TDialogUser& user);
