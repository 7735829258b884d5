// Long work on the thread that owns the windows keeps them alive by dispatching their
// messages itself.
#pragma once

#include <cstdint>

// Dispatches at most one waiting window message of the calling thread.
void PumpMessages();
// Waits ceil(milliseconds / 50) slices of 50 ms, calling callback after each slice.
void WaitWithPump(int32_t milliseconds, void (*callback)());
