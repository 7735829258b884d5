// Writing UTF-8, for the program's texts and the tools' alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the character code as UTF-8.
void AppendUtf8(std::string& out, uint32_t code);

// count UTF-16 units as UTF-8, unit(i) giving the i-th: a surrogate pair is one character, an
// unpaired surrogate becomes U+FFFD.
template <class TUnit>
std::string Utf16ToUtf8(size_t count, TUnit unit)
{
    const auto isHigh = [](uint32_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto isLow = [](uint32_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = unit(i);
        if (isHigh(code) && i + 1 < count && isLow(unit(i + 1)))
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(++i) - 0xDC00);
        else if (isHigh(code) || isLow(code))
            code = 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}
