#include "install/NameRules.h"

#include "install/qxUtils.h"
#include "rtl/Text.h"

namespace {

const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// The digit that follows COM or LPT in a device name: 1 to 9, and the superscripts 1, 2 and
// 3 (in UTF-8, as the program keeps its names), which the system takes for digits too.
bool IsPortDigit(const std::string& digit)
{
    if (digit.size() == 1)
        return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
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
    const bool port = base.size() > 3 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
                      IsPortDigit(base.substr(3));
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
    if (Utf16Length(name) > kLongestProductName)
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
    if (Utf16Length(folder) > longest)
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
    return FullPathRefusal(folder, kLongestFolderPath);
}

std::string FilePathRefusal(const std::string& path)
{
    return FullPathRefusal(path, kLongestFilePath);
}

bool IsSafeEntryName(const std::string& name)
{
    return EntryNameRefusal(name).empty();
}
