// Turning failed Win32 calls into the program's errors.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Errors.h"

// The system's text for an error code, without the trailing line break.
std::string SysErrorMessage(uint32_t code);

// "<code>: <system text>.", the root cause as the program reports it (never for a code of 0:
// NoSystemCause).
std::string OSErrorCause(uint32_t code);

// Fails with an OS error for GetLastError(): "<context> (<code>: <system text>.)" with the
// code.
TStatus RaiseLastOSError(const std::string& context);
TStatus RaiseOSError(const std::string& context, uint32_t code);
