// The program's texts and the system's. The program keeps its texts in 8-bit strings; the
// system takes and gives UTF-16 through its wide calls. Every text crosses between the two
// here, and nowhere else.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

// A text as the system takes it: UTF-16, ending in a zero. Passed straight to a wide call:
// CreateFileW(Wide(path), ...).
class TWideText {
public:
    explicit TWideText(const std::string& text);
    operator const wchar_t*() const { return text_.get(); }
    const wchar_t* Get() const { return text_.get(); }
    // In characters, without the closing zero.
    int Length() const { return length_; }

private:
    std::unique_ptr<wchar_t[]> text_;
    int length_ = 0;
};

inline TWideText Wide(const std::string& text) { return TWideText(text); }

// A text the system gave, as the program keeps it; length -1: up to its zero.
std::string Narrow(const wchar_t* text, int length = -1);

// A text that a wide call writes into a buffer it is given: call(buffer, size) returns the
// length it wrote without its zero, 0 where it failed, or, where the buffer was too small,
// the size it needs (most calls) or the size it was given (GetModuleFileNameW). Empty when
// the call failed.
template <class Call>
std::string QueryWideText(Call call)
{
    DWORD size = MAX_PATH + 1;
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]);
        const DWORD written = call(buffer.get(), size);
        if (written == 0)
            return std::string();
        if (written < size)
            return Narrow(buffer.get(), static_cast<int>(written));
        size = written + 1 > size * 2 ? written + 1 : size * 2;
    }
    return std::string();
}
