// CompareStringOrdinal came with Windows Vista, as the other calls the programs need.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include "rtl/win/FileNames.h"

#include "rtl/win/WideText.h"

bool SameFileName(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const TWideText wideA(a), wideB(b);
    return CompareStringOrdinal(wideA, wideA.Length(), wideB, wideB.Length(), TRUE) == CSTR_EQUAL;
}
