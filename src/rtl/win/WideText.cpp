/*
 * Converts texts between UTF-8, UTF-16 and the ANSI code page, with UTF-16 as the step between the
 * two byte encodings. TWideText makes the wide form and ToBytes the byte form, each by measuring
 * with one call and filling with a second. The other functions are built on these two or on the
 * QueryWideText loop.
 */
#include "rtl/win/WideText.h"

namespace {

// The encoding of the program's own texts.
constexpr UINT kProgramCodePage = CP_UTF8;

// The wide text in a code page; usedDefault (where given) tells whether a character had to
// be replaced there.
std::string ToBytes(const wchar_t* text, int length, UINT codePage, BOOL* usedDefault)
{
    if (length < 0)
        length = static_cast<int>(wcslen(text));
    if (length == 0)
        return std::string();
    // The system takes neither the flag nor usedDefault for UTF-8, so Narrow passes null. With the
    // flag, a character that has only a near look-alike in the code page counts as replaced.
    const DWORD flags = usedDefault ? WC_NO_BEST_FIT_CHARS : 0;
    const int size = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, usedDefault);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, flags, text, length, &result[0], size, nullptr, usedDefault);
    return result;
}

}  // namespace

TWideText::TWideText(const std::string& text, UINT codePage)
{
    const int size = static_cast<int>(text.size());
    length_ = size == 0 ? 0 : MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    text_.reset(new wchar_t[static_cast<size_t>(length_) + 1]);
    if (length_ > 0)
        MultiByteToWideChar(codePage, 0, text.data(), size, text_.get(), length_);
    // Given a length, the system call writes no closing zero, so the extra element holds it.
    text_[static_cast<size_t>(length_)] = L'\0';
}

TWideText::TWideText(const std::string& text) : TWideText(text, kProgramCodePage) {}

TWideText::~TWideText()
{
    const DWORD error = GetLastError();
    text_.reset();
    SetLastError(error);
}

std::string Narrow(const wchar_t* text, int length)
{
    return ToBytes(text, length, kProgramCodePage, nullptr);
}

std::string FromCodePage(const std::string& bytes)
{
    const TWideText wide(bytes, CP_ACP);
    return Narrow(wide, wide.Length());
}

bool ToCodePage(const std::string& text, std::string& bytes)
{
    // A system whose code page is UTF-8 holds every character (and refuses the check).
    if (GetACP() == CP_UTF8) {
        bytes = text;
        return true;
    }
    const TWideText wide(text);
    BOOL usedDefault = FALSE;
    bytes = ToBytes(wide, wide.Length(), CP_ACP, &usedDefault);
    return !usedDefault;
}

std::string TextFileBytes(const std::string& text)
{
    std::string bytes;
    if (ToCodePage(text, bytes))
        return bytes;
    return "\xEF\xBB\xBF" + text;
}

std::string QueryText(TTextCall call)
{
    return QueryWideText(call);
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& title, UINT flags)
{
    return MessageBoxW(owner, Wide(text), Wide(title), flags);
}

std::string ModuleFileName(HMODULE module)
{
    // A cut path comes back with the size given: 261 is not below 261, so the next round tries 522
    // characters.
    return QueryWideText([module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}
