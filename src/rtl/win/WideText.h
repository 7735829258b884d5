// The program's texts and the system's. The program keeps its texts in UTF-8, so that a path
// outside the ANSI code page survives whole; the system takes and gives UTF-16 through its
// wide calls. Every text crosses between the two here, and nowhere else.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

// A text as the system takes it: UTF-16, ending in a zero. Passed straight to a wide call:
// CreateFileW(Wide(path), ...).
class TWideText {
public:
    explicit TWideText(const std::string& text);
    // A text in the code page given.
    TWideText(const std::string& text, UINT codePage);
    // Keeps the thread's last error: the text goes after the call whose failure is read next.
    ~TWideText();
    TWideText(const TWideText&) = delete;
    TWideText& operator=(const TWideText&) = delete;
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

// The package's texts and the hook DLL's buffers are bytes of the system's ANSI code page.
// A text of the package as the program keeps it.
std::string FromCodePage(const std::string& bytes);
// A program text as bytes of the ANSI code page; false (and bytes with the code page's
// default character in place of the rest) when a character has no place there.
bool ToCodePage(const std::string& text, std::string& bytes);

// The bytes of a text file the program writes for people and tools to read (the logs): the
// ANSI code page where it holds every character, as such files always were, else UTF-8
// after a byte-order mark, which editors and the system read whole.
std::string TextFileBytes(const std::string& text);

// QueryWideText for a call that needs nothing else: one copy of the loop serves them all.
using TTextCall = DWORD (*)(wchar_t* buffer, DWORD size);
std::string QueryText(TTextCall call);

// MessageBoxW with the program's texts.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& title, UINT flags);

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

// The full path of a loaded module (nullptr: this program); empty where it cannot be had.
std::string ModuleFileName(HMODULE module);
