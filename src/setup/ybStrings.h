// The setup run's fixed texts and the small text rules it applies to package texts.
#pragma once

#include <string>

extern const char* const kInvalidPackageText;       // "Invalid file format."
extern const char* const kLockedFilesNotice;        // stored with \n escapes
extern const char* const kRemoveEarlierQuestion;    // one %s for the product
// The log titles and texts of the command line's switches.
extern const char* const kCommandLineTitle;         // "Command Line"
extern const char* const kPasswordTitle;            // "Password"
extern const char* const kPasswordNeededText;       // /S without a password file
extern const char* const kWrongPasswordFileText;    // the password file's password is wrong


// Replaces "<ProductName>" and then "<SetupName>".
std::string ReplacePlaceholders(const std::string& text, const std::string& productName,
                                const std::string& setupName);

// The numbered-folder pattern with its number: the first integer conversion (%d, %i or %u
// with flags, width and precision) takes the number and "%%" stands for "%". The pattern
// comes from the package, so anything else is copied as it stands rather than handed to
// printf.
std::string FormatNumberedFolder(const std::string& pattern, int number);

// Rounds to the nearest integer, ties to the even one (12.5 -> 12, 37.5 -> 38).
int RoundHalfEven(double value);
