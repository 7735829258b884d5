// Windows converts with its own tables, refusing its best-fit look-alikes.
#include "CodePage.h"

#include <windows.h>

#include "ToolErrors.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// false when a character has no bytes of its own in the code page.
bool WideToCodePage(UINT codePage, const wchar_t* text, size_t length, std::string& out)
{
    out.clear();
    if (length == 0)
        return true;
    // UTF-8 holds every character and has no best fit: Windows takes neither the flag nor the
    // question for it. (The texts come from UTF-8: they hold no unpaired surrogate.)
    const bool utf8 = codePage == kUtf8CodePage;
    const auto convert = [&](char* to, int size, BOOL* usedDefault) {
        return WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text,
                                   static_cast<int>(length), to, size, nullptr, utf8 ? nullptr : usedDefault);
    };
    BOOL usedDefault = FALSE;
    const int size = convert(nullptr, 0, &usedDefault);
    if (size > 0 && !usedDefault) {
        out.resize(static_cast<size_t>(size));
        if (convert(&out[0], size, &usedDefault) == size)
            return !usedDefault;
    }
    if (usedDefault)
        return false;
    const DWORD code = GetLastError();
    throw EOSError(WithCause(Format("Cannot convert a text to code page %u", codePage), OSErrorCause(code)), code);
}

}  // namespace

struct TCodePage::TSystem {};

TCodePage::TCodePage(uint32_t number) : number_(number)
{
    if (!IsValidCodePage(number))
        throw EError(Format("code page %u is not installed on this system", number));
}
TCodePage::~TCodePage() = default;

bool TCodePage::Encode(const std::u16string& text, std::string& out)
{
    return WideToCodePage(number_, reinterpret_cast<const wchar_t*>(text.data()), text.size(), out);
}

std::string TCodePage::Utf8Text(const std::string& bytes)
{
    // The system knows the code page: the constructor asked.
    const TWideText wide(bytes, number_);
    return Narrow(wide, wide.Length());
}

// The console of a Windows program reads the code page's bytes itself.
std::string TCodePage::TerminalText(const std::string& bytes)
{
    return bytes;
}
