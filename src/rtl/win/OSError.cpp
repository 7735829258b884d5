/*
 * Builds error texts from system codes in layers: the system's message, then the code in front of
 * it, then the caller's context around both. Raise receives the text and the bare code.
 */
#include "rtl/win/OSError.h"

#include <windows.h>

#include "rtl/Text.h"
#include "rtl/win/WideText.h"

std::string SysErrorMessage(uint32_t code)
{
    wchar_t buffer[512];
    // Inserts such as %1 stay as they are, since no arguments are passed for them.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, buffer, 512, nullptr);
    // The full stop goes too, because OSErrorCause adds its own: on an English system code 5
    // becomes "5: Access is denied."
    while (length > 0 && (buffer[length - 1] == ' ' || buffer[length - 1] == '\r' ||
                          buffer[length - 1] == '\n' || buffer[length - 1] == '.'))
        --length;
    if (length == 0)
        return Format("System error %u", static_cast<unsigned>(code));
    return Narrow(buffer, static_cast<int>(length));
}

std::string OSErrorCause(uint32_t code)
{
    if (code == 0)
        return NoSystemCause();
    return Format("%u: ", static_cast<unsigned>(code)) + SysErrorMessage(code) + ".";
}

TStatus RaiseOSError(const std::string& context, uint32_t code)
{
    return Raise(TErrorKind::OSError, WithCause(context, OSErrorCause(code)), code);
}

TStatus RaiseLastOSError(const std::string& context)
{
    return RaiseOSError(context, GetLastError());
}
