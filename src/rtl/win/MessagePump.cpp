#include "rtl/win/MessagePump.h"

#include <windows.h>

void PumpMessages()
{
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WaitWithPump(int32_t milliseconds, void (*callback)())
{
    // A wait on our own process never completes early, so each slice lasts its full 50 ms.
    HANDLE self = GetCurrentProcess();
    for (int32_t slices = milliseconds > 0 ? (milliseconds + 49) / 50 : 0; slices > 0; --slices) {
        WaitForSingleObject(self, 50);
        if (callback)
            callback();
    }
}
