/*
 * Converts between UTF-8 and UTF-16 and turns a text into the bytes of one ANSI code page.
 * PackageText takes the cheap answers first, then has Encode convert the whole text. When that
 * fails it encodes one character at a time, only to name the culprit in the error.
 */
#include "CodePage.h"

#include "ToolErrors.h"
#include "rtl/Text.h"
#include "rtl/Utf8.h"

bool DecodeUtf8(const std::string& text, std::u16string& out)
{
    // On false, out keeps what was decoded before the bad bytes.
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // The lead byte tells how many bytes follow it; -1 marks a stray continuation byte or a
        // lead byte from 0xF8 up.
        const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || text.size() - i <= static_cast<size_t>(more))
            return false;
        // The mask drops the length bits. E2 82 AC: E2 & 0x0F is 2, then 0x82, then 0x20AC.
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code each length may carry, which refuses overlong forms: C0 80 gives 0,
        // below 0x80.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top bits 0x3D give D83D and low bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

std::string EncodeUtf8(const std::u16string& text)
{
    return Utf16ToUtf8(text.size(), [&text](size_t i) { return static_cast<uint32_t>(text[i]); });
}

namespace {

bool IsAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 0x80)
            return false;
    return true;
}

// The length of the character at i: a surrogate pair is one character.
size_t CharLength(const std::u16string& text, size_t i)
{
    return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000
               ? 2
               : 1;
}

}  // namespace

std::string TCodePage::PackageText(const std::string& text)
{
    std::u16string wide;
    // ASCII is the same in every ANSI code page.
    if (IsAscii(text))
        return text;
    if (!DecodeUtf8(text, wide)) {
        if (number_ == kUtf8CodePage)
            throw EError("it is not UTF-8, the text of code page 65001 (is the file written in another code page?)");
        return text;
    }
    std::string out;
    if (Encode(wide, out))
        return out;
    // Stepping by CharLength keeps a surrogate pair together, since neither half can be encoded
    // alone.
    for (size_t i = 0; i < wide.size();) {
        const size_t length = CharLength(wide, i);
        const std::u16string character = wide.substr(i, length);
        std::string ignored;
        if (!Encode(character, ignored)) {
            const uint32_t code = length == 1 ? character[0]
                                              : 0x10000 + ((character[0] - 0xD800u) << 10) + (character[1] - 0xDC00u);
            throw EError(Format("it holds \"%s\" (U+%04X), which code page %u cannot hold (--codepage names the ANSI "
                                "code page of the machines the setup program is for)",
                                EncodeUtf8(character).c_str(), code, number_));
        }
        i += length;
    }
    // Each character fits, but not the whole: a sequence the code page refuses.
    throw EError(Format("code page %u cannot hold the sequence of its characters", number_));
}
