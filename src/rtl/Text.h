// Small text helpers shared by every unit (printf-style formatting, case rules).
#pragma once

#include <string>

// printf-style formatting into a string.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ASCII case folding, as the program compares names and keys.
std::string UpperCase(std::string text);
bool SameText(const std::string& a, const std::string& b);

// The text without the leading and trailing characters that isBlank accepts.
std::string TrimIf(const std::string& text, bool (*isBlank)(char));
