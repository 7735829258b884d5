#include "rtl/win/WideText.h"

namespace {

// The code page of the program's own texts.
constexpr UINT kProgramCodePage = CP_ACP;

}  // namespace

TWideText::TWideText(const std::string& text)
{
    const int size = static_cast<int>(text.size());
    length_ = size == 0 ? 0 : MultiByteToWideChar(kProgramCodePage, 0, text.data(), size, nullptr, 0);
    text_.reset(new wchar_t[static_cast<size_t>(length_) + 1]);
    if (length_ > 0)
        MultiByteToWideChar(kProgramCodePage, 0, text.data(), size, text_.get(), length_);
    text_[static_cast<size_t>(length_)] = L'\0';
}

std::string Narrow(const wchar_t* text, int length)
{
    if (length < 0)
        length = static_cast<int>(wcslen(text));
    if (length == 0)
        return std::string();
    const int size = WideCharToMultiByte(kProgramCodePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(kProgramCodePage, 0, text, length, &result[0], size, nullptr, nullptr);
    return result;
}
