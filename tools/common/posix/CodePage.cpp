// Linux converts Windows code pages with glibc's iconv, which names them "CP" and the number.
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "ToolErrors.h"
#include "rtl/Text.h"
#include "rtl/Utf8.h"

namespace {

// An iconv conversion, closed with its owner.
class TIconv {
public:
    TIconv(const std::string& to, const std::string& from, uint32_t number)
        : handle_(iconv_open(to.c_str(), from.c_str()))
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw EError(Format("code page %u is unknown to this system's iconv (%s: %s)", number,
                                (from == "UTF-16LE" ? to : from).c_str(), std::strerror(errno)));
    }
    ~TIconv() { iconv_close(handle_); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts input from at on, appending to out; stops at the end or at the first byte
    // that cannot be converted, and gives errno's value then (0 at the end).
    int Convert(const std::string& input, size_t& at, std::string& out)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data()) + at;
        size_t inLeft = input.size() - at;
        char buffer[4096];
        int error = 0;
        while (inLeft > 0 && error == 0) {
            char* outAt = buffer;
            size_t outLeft = sizeof buffer;
            if (iconv(handle_, &in, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG)
                error = errno;
            out.append(buffer, static_cast<size_t>(outAt - buffer));
        }
        at = input.size() - inLeft;
        return error;
    }

private:
    iconv_t handle_;
};

}  // namespace

namespace {

// iconv's name of a Windows code page: "CP" and the number, UTF-8 by its own name.
std::string IconvName(uint32_t number)
{
    return number == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(number);
}

}  // namespace

struct TCodePage::TSystem {
    TIconv toPage, toUtf8;
    explicit TSystem(uint32_t number)
        : toPage(IconvName(number), "UTF-16LE", number), toUtf8("UTF-8", IconvName(number), number)
    {
    }
};

TCodePage::TCodePage(uint32_t number) : number_(number), system_(std::make_unique<TSystem>(number)) {}
TCodePage::~TCodePage() = default;

bool TCodePage::Encode(const std::u16string& text, std::string& out)
{
    std::string input;
    for (char16_t c : text) {
        input += static_cast<char>(c & 0xFF);
        input += static_cast<char>(c >> 8);
    }
    out.clear();
    size_t at = 0;
    const int error = system_->toPage.Convert(input, at, out);
    if (error == EILSEQ)
        return false;
    if (error != 0)
        throw EError(Format("cannot convert a text to code page %u: %s", number_, std::strerror(error)));
    return true;
}

namespace {

// The code page's bytes in UTF-8, a byte the code page does not define as undefined() gives it.
template <class TUndefined>
std::string DecodeBytes(TIconv& toUtf8, const std::string& bytes, TUndefined undefined)
{
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        if (toUtf8.Convert(bytes, at, out) != 0 && at < bytes.size())
            undefined(out, static_cast<uint8_t>(bytes[at++]));
    }
    return out;
}

}  // namespace

std::string TCodePage::Utf8Text(const std::string& bytes)
{
    return DecodeBytes(system_->toUtf8, bytes, [](std::string& out, uint8_t byte) { AppendUtf8(out, byte); });
}

std::string TCodePage::TerminalText(const std::string& bytes)
{
    return DecodeBytes(system_->toUtf8, bytes,
                       [](std::string& out, uint8_t byte) { out += Format("\\x%02X", byte); });
}
