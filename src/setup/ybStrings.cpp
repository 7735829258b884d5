/*
 * Holds the fixed texts of a setup run and fills in texts that come from a package.
 * FormatNumberedFolder walks the pattern itself and hands Format only a conversion that
 * IntegerConversionLength has accepted, so that a pattern cannot ask for arguments that were never
 * passed.
 */
#include "setup/ybStrings.h"

#include <cmath>
#include <vector>

#include "install/qxUtils.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"

const char* const kInvalidPackageText = "Invalid file format.";
const char* const kLockedFilesNotice =
    "Files were extracted successfully.\\n\\nSome files are locked by system, they will \\nbe updated after you "
    "restart your machine.\\n";
const char* const kRemoveEarlierQuestion =
    "Do you want setup to remove existing %s from your system before continue? (recommended)";

const char* const kCommandLineTitle = "Command Line";
const char* const kPasswordTitle = "Password";
const char* const kPasswordNeededText = "a password is needed: give it with /PASSWORDFILE=";
const char* const kWrongPasswordFileText = "the password in the file given with /PASSWORDFILE= is wrong";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The integer conversion that starts at pattern[start] ('%'), as its length; 0 if none.
size_t IntegerConversionLength(const std::string& pattern, size_t start)
{
    // Goes through flags, up to two width digits and an optional precision of up to two. "%03d"
    // gives 4; "%5s" and "%123d" give 0, since no integer letter stands where one is due.
    size_t i = start + 1;
    while (i < pattern.size() && std::string("-+ 0").find(pattern[i]) != std::string::npos)
        ++i;
    size_t digits = 0;
    while (i < pattern.size() && IsDigit(pattern[i]) && digits < 2)
        ++i, ++digits;
    if (i < pattern.size() && pattern[i] == '.') {
        ++i;
        digits = 0;
        while (i < pattern.size() && IsDigit(pattern[i]) && digits < 2)
            ++i, ++digits;
    }
    if (i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'i' || pattern[i] == 'u'))
        return i + 1 - start;
    return 0;
}

}  // namespace

std::string ReplacePlaceholders(const std::string& text, const std::string& productName,
                                const std::string& setupName)
{
    // The inner call runs first, so a "<SetupName>" inside the product name is replaced too.
    return ReplaceAll(ReplaceAll(text, "<ProductName>", productName), "<SetupName>", setupName);
}

std::string FormatNumberedFolder(const std::string& pattern, int number)
{
    std::string result;
    bool used = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            result += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Only the first conversion takes the number: "Disk%02d_%d" with 7 gives "Disk07_%d".
        const size_t length = used ? 0 : IntegerConversionLength(pattern, i);
        if (length == 0) {
            result += '%';
            continue;
        }
        std::string conversion = pattern.substr(i, length);
        if (conversion.back() != 'u')
            conversion.back() = 'd';
        result += Format(conversion.c_str(), number);
        used = true;
        // The loop's own ++i makes the last step past the conversion.
        i += length - 1;
    }
    return result;
}

int RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is ties to even by default; the result
    // must fit an int.
    return static_cast<int>(std::nearbyint(value));
}
