// The setup run's fixed texts and the small text rules it applies to package texts.
#pragma once

#include <string>

extern const char* const kInvalidPackageText;       // "Invalid file format."
extern const char* const kSetupCompletedText;       // "Setup completed."
extern const char* const kSetupAbortedText;         // "Setup aborted."
extern const char* const kLockedFilesNotice;        // stored with \n escapes
extern const char* const kRemoveEarlierQuestion;    // one %s for the product
// The log titles and texts of the command line's switches.
extern const char* const kCommandLineTitle;         // "Command Line"
extern const char* const kPasswordTitle;            // "Password"
extern const char* const kPasswordNeededText;       // /S without a password file
extern const char* const kWrongPasswordFileText;    // the password file's password is wrong

// The extraction error prompt for path, line breaks expanded.
std::string ExtractionErrorText(const std::string& path);

// Replaces "<ProductName>" and then "<SetupName>".
std::string ReplacePlaceholders(const std::string& text, const std::string& productName,
                                const std::string& setupName);

// The numbered-folder pattern with its number: the first integer conversion (%d, %i or %u
// with flags, width and precision) takes the number and "%%" stands for "%". The pattern
// comes from the package, so anything else is copied as it stands rather than handed to
// printf.
std::string FormatNumberedFolder(const std::string& pattern, int number);

// True for a file name that stays inside its target folder: relative, no drive, device or
// stream name, no "." or ".." step, no character Windows refuses in names.
bool IsSafeEntryName(const std::string& name);
// Why IsSafeEntryName refuses the name, as a clause ("it starts at the root of a drive");
// empty for a safe name.
std::string EntryNameRefusal(const std::string& name);

// The product name names the uninstall information file ("<name>.del") and the product's key
// under the registry's Uninstall key, so it must be one plain name. Why it is refused, as a
// clause; empty for a name that is fine.
constexpr size_t kLongestProductName = 200;
std::string ProductNameRefusal(const std::string& name);

// Why a target folder given on the command line is refused, as a clause; empty for a full
// path that starts with a drive letter (C:\Apps) or a network share (\\server\share\Apps),
// whose names Windows accepts, short enough for files below it.
std::string TargetFolderRefusal(const std::string& folder);
// The same rules for the full path of a file (at most 259 characters): a component's file.
std::string FilePathRefusal(const std::string& path);

// Rounds to the nearest integer, ties to the even one (12.5 -> 12, 37.5 -> 38).
int RoundHalfEven(double value);
