#include "setup/ybStrings.h"

#include <cmath>
#include <vector>

#include "install/qxUtils.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"

const char* const kInvalidPackageText = "Invalid file format.";
const char* const kSetupCompletedText = "Setup completed.";
const char* const kSetupAbortedText = "Setup aborted.";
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

const char* const kExtractionError =
    "Cannot write to file:\\n\"%s\"\\n\\nPossible reasons:\\n1. Disk is full or inaccessible.\\n2. The file is in "
    "use by system or another program.\\n3. Source data is corrupted.\\n\\nTIP: If disk is accessible and has "
    "enough free \\nspace, try to restart your machine, then try\\nagain. If the problem persists, please\\ncontact "
    "the product vendor.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The integer conversion that starts at pattern[start] ('%'), as its length; 0 if none.
size_t IntegerConversionLength(const std::string& pattern, size_t start)
{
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

const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// The digits that follow COM and LPT in a device name: 1 to 9, and the superscripts 1, 2
// and 3 of the ANSI code page, which the system takes for digits too.
bool IsPortDigit(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= '1' && c <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

std::string DeviceNameOf(const std::string& component)
{
    // A device keeps its meaning with any extension ("nul.txt" is NUL), and the system drops
    // the blanks before the extension ("CON .txt" is CON).
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    base = UpperCase(base);
    for (const char* device : kDeviceNames)
        if (base == device)
            return base;
    const bool port = base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                      IsPortDigit(base[3]);
    return port ? base : std::string();
}

// Why one folder or file name of an entry is refused; empty when it is fine.
std::string ComponentRefusal(const std::string& component)
{
    if (component.empty())
        return "it has an empty folder name";
    if (component == "." || component == "..")
        return "it steps out of its folder with \"" + component + "\"";
    const std::string tooLong = NameLengthRefusal(component);
    if (!tooLong.empty())
        return tooLong + "; a file or folder name has at most " + std::to_string(kLongestName);
    if (component.back() == '.' || component.back() == ' ')
        return "\"" + component + "\" ends in a dot or a blank, which the system drops";
    for (unsigned char c : component)
        if (c < 0x20 || std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos)
            return "\"" + component + "\" holds a character that file names cannot have";
    const std::string device = DeviceNameOf(component);
    if (!device.empty())
        return "\"" + component + "\" is the device " + device;
    return std::string();
}

}  // namespace

std::string ExtractionErrorText(const std::string& path)
{
    return ReplaceAll(ConvertLineBreaks(kExtractionError), "%s", path);
}

std::string ReplacePlaceholders(const std::string& text, const std::string& productName,
                                const std::string& setupName)
{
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
        i += length - 1;
    }
    return result;
}

std::string EntryNameRefusal(const std::string& name)
{
    if (name.empty())
        return "it is empty";
    if (name[0] == '\\' || name[0] == '/')
        return "it starts at the root of a drive";
    size_t start = 0;
    for (;;) {
        const size_t stop = name.find_first_of("\\/", start);
        const std::string refusal =
            ComponentRefusal(name.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (!refusal.empty() || stop == std::string::npos)
            return refusal;
        start = stop + 1;
    }
}

std::string ProductNameRefusal(const std::string& name)
{
    if (name.size() > kLongestProductName)
        return "it is longer than " + std::to_string(kLongestProductName) + " characters";
    if (name.find_first_of("\\/") != std::string::npos)
        return "it holds a \"\\\" or \"/\", which would make a path of it";
    if (name.empty())
        return "it is empty";
    return ComponentRefusal(name);
}

namespace {

// Why a full path is refused, as a clause; empty for a full path that starts with a drive
// letter or a network share, whose names Windows accepts, at most longest characters long.
std::string FullPathRefusal(const std::string& folder, size_t longest)
{
    const char* const kNotFull =
        "it is not a full path with a drive letter (C:\\Folder) or a network share (\\\\server\\share\\Folder)";
    if (folder.empty())
        return "it is empty";
    if (folder.find('/') != std::string::npos)
        return "it holds a \"/\": folders are separated by \"\\\"";
    if (folder.size() > longest)
        return "it is longer than " + std::to_string(longest) + " characters";
    std::string below;
    const char drive = static_cast<char>(folder[0] | 0x20);
    if (folder.size() >= 3 && drive >= 'a' && drive <= 'z' && folder.compare(1, 2, ":\\") == 0) {
        below = folder.substr(3);
    } else if (folder.compare(0, 2, "\\\\") == 0) {
        const size_t serverEnd = folder.find('\\', 2);
        const std::string server = folder.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
        if (server.empty() || serverEnd == std::string::npos || serverEnd + 1 == folder.size())
            return kNotFull;
        if (server == "." || server == "?")
            return "it is a device path of the system, not a folder";
        const std::string refusal = ComponentRefusal(server);
        if (!refusal.empty())
            return refusal;
        below = folder.substr(serverEnd + 1);
    } else {
        return kNotFull;
    }
    if (!below.empty() && below.back() == '\\')
        below.pop_back();
    return below.empty() ? std::string() : EntryNameRefusal(below);
}

}  // namespace

std::string TargetFolderRefusal(const std::string& folder)
{
    // The longest folder the system creates leaves room for a file name of 8.3.
    return FullPathRefusal(folder, 247);
}

std::string FilePathRefusal(const std::string& path)
{
    // MAX_PATH less the terminating NUL.
    return FullPathRefusal(path, 259);
}

bool IsSafeEntryName(const std::string& name)
{
    return EntryNameRefusal(name).empty();
}

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
