// The package holds its names and texts as bytes of a Windows ANSI code page, the one the
// setup program reads them with on the user's machine; the package itself does not say
// which. The tools take UTF-8 (the file names of Linux, the manifests written today, the
// command line) and write that code page's bytes, and read them back for a listing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The UTF-8 text as UTF-16; false when the bytes are not UTF-8.
bool DecodeUtf8(const std::string& text, std::u16string& out);
// The UTF-16 text as UTF-8 (an unpaired surrogate as U+FFFD).
std::string EncodeUtf8(const std::u16string& text);

// The ANSI code page of Western European Windows.
constexpr uint32_t kDefaultCodePage = 1252;
// UTF-8, the ANSI code page of a Windows set to use it for every language: it holds every
// character, and a text that is not UTF-8 is no text of it.
constexpr uint32_t kUtf8CodePage = 65001;

// One Windows code page, converted with the system's own tables (iconv on Linux).
class TCodePage {
public:
    // Raises EError naming number when the system has no such code page.
    explicit TCodePage(uint32_t number = kDefaultCodePage);
    ~TCodePage();
    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

    uint32_t Number() const { return number_; }

    // The bytes the package holds for text. Text that is UTF-8 is converted; text that is not
    // is taken as this code page's bytes already, so manifests written in the code page keep
    // their bytes (in code page 65001, UTF-8 itself, such a text is refused). Raises EError showing the first character the code page cannot hold: a
    // look-alike or a '?' would install a file under another name.
    std::string PackageText(const std::string& text);
    // The text the setup program reads from the package's bytes, in UTF-8, for the checks of
    // what it will accept: a byte the code page does not define is read as the character of
    // its number, as Windows reads it.
    std::string Utf8Text(const std::string& bytes);
    // The package's bytes for a terminal: UTF-8 on Linux; as they are on Windows, whose
    // programs read them in the ANSI code page. Bytes the code page does not define are
    // shown as \xNN.
    std::string TerminalText(const std::string& bytes);

private:
    // The system's part. Encode: false when a character has no bytes of its own in the code
    // page; raises EError when the conversion itself fails.
    bool Encode(const std::u16string& text, std::string& out);

    struct TSystem;
    uint32_t number_;
    std::unique_ptr<TSystem> system_;
};
