// Message tables and description files arrive as text in any shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TStringList list;
    list.SetText(text);
    // Every line comes from the text before its first NUL and holds no break.
    size_t total = 0;
    for (const std::string& line : list) {
        if (line.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
        total += line.size();
    }
    if (total > text.size())
        __builtin_trap();
    TStringList again;
    again.SetText(list.Text());
    if (again.Text() != list.Text())
        __builtin_trap();
    return 0;
}
