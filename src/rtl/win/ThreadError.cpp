// Each thread's error lives in a fiber-local slot whose callback frees it when the thread
// ends. A C++ thread_local of a class type would register its destructor through the C++
// runtime's thread exit support, which brings the exception machinery into the program.
#include "rtl/ThreadError.h"

// Fiber-local storage came with Windows Vista.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

namespace {

void WINAPI FreeThreadError(void* error)
{
    delete static_cast<TError*>(error);
}

// Taken before the program starts, so that no thread can race for it.
const DWORD errorSlot = FlsAlloc(FreeThreadError);

}  // namespace

TError& ThreadError()
{
    if (auto* error = static_cast<TError*>(FlsGetValue(errorSlot)))
        return *error;
    auto* error = new TError();
    // Only a process that could not have a slot at its start gets here without one: its
    // errors would be lost.
    if (!FlsSetValue(errorSlot, error))
        FatalError("Cannot keep the errors of a thread");
    return *error;
}
