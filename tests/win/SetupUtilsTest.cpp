/*
 * Tests WaitWithPump by counting its callbacks and PumpMessages by counting what reaches a real
 * window. Both counts are kept in variables outside the tests, so they are set to zero before each
 * measurement.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "rtl/win/MessagePump.h"

namespace {

int callbacks = 0;
void CountCallback() { ++callbacks; }

TEST(WaitWithPump, WaitsWholeSlicesOfFiftyMilliseconds)
{
    // A started slice counts in full: 120 ms gives three slices and 1 ms gives one, while zero and
    // negative times give none.
    const std::pair<int32_t, int> cases[] = {{1200 - 1150, 1}, {120, 3}, {100, 2}, {1, 1}, {0, 0}, {-50, 0}};
    for (const auto& [milliseconds, slices] : cases) {
        callbacks = 0;
        WaitWithPump(milliseconds, CountCallback);
        EXPECT_EQ(callbacks, slices) << milliseconds;
    }
    WaitWithPump(60, nullptr);
}

int dispatched = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_USER + 7)
        ++dispatched;
    return DefWindowProcA(window, message, w, l);
}

TEST(PumpMessages, DispatchesOneMessageAtATime)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.lpszClassName = "ybPumpTest";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "ybPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_USER + 7, 0, 0);
    PostMessageA(window, WM_USER + 7, 0, 0);
    dispatched = 0;
    PumpMessages();
    EXPECT_EQ(dispatched, 1);
    PumpMessages();
    EXPECT_EQ(dispatched, 2);
    // The queue holds no more test messages, so the call must return without dispatching a third.
    PumpMessages();
    EXPECT_EQ(dispatched, 2);
    DestroyWindow(window);
}

}  // namespace
