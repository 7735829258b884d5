// Small text helpers shared by every unit (printf-style formatting, case rules).
#pragma once

#include <string>

// printf-style formatting into a string: integers, characters and strings (no floating point).
std::string Format(const char* format, ...)
// (gnu_printf: the conversions are the C99 ones on every platform, MinGW included.)
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ASCII case folding, as the program compares names and keys.
std::string UpperCase(std::string text);
bool SameText(const std::string& a, const std::string& b);

// The text without the leading and trailing characters that isBlank accepts.
std::string TrimIf(const std::string& text, bool (*isBlank)(char));

// Texts in UTF-8: the characters the system counts in a name (UTF-16 units) and a prefix
// of at most count of them that does not cut a character.
size_t Utf16Length(const std::string& text);
std::string Utf16Prefix(const std::string& text, size_t count);

// Turns a text of the package or of a file in the ANSI code page into the program's text;
// none keeps the bytes as they are.
using TTextDecoder = std::string (*)(const std::string& bytes);

// UTF-16 little-endian bytes (an odd last byte is dropped) as UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string Utf16LeToUtf8(const std::string& bytes);
