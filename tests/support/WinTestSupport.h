// Helpers for the tests that run on Windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

// The folder of the test program, where the helper programs are built.
std::string TestProgramFolder();

// Waits up to timeoutMs for a top-level window of this process with the caption.
HWND WaitForOwnWindow(const std::string& caption, DWORD timeoutMs = 10000);
// The text of a window.
std::string WindowText(HWND window);
// The texts of all child windows, joined by line breaks.
std::string ChildTexts(HWND window);

// Runs action on a thread of its own and joins it on destruction, so that a dialog
// on the test's thread can be answered.
class TUserThread {
public:
    explicit TUserThread(std::function<void()> action) : thread_(std::move(action)) {}
    ~TUserThread() { thread_.join(); }

private:
    std::thread thread_;
};
