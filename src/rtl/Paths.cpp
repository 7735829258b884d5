/*
 * Works on Windows paths purely as text: joins, splits, compares and quotes them by looking for
 * the last separator or a shared beginning. Where a last character is examined, an empty text is
 * ruled out first.
 */
#include "rtl/Paths.h"

#include "rtl/Text.h"

std::string AppendPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

std::string StripTrailingBackslash(const std::string& path)
{
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    const std::string base = StripTrailingBackslash(folder);
    if (base.empty() || path.size() < base.size() || !SameText(path.substr(0, base.size()), base))
        return false;
    // The next character must be a backslash, so C:\Data covers C:\Data\x but not C:\Database.
    return path.size() == base.size() || path[base.size()] == '\\';
}

std::string FolderPart(const std::string& path)
{
    const size_t last = path.find_last_of("\\:");
    if (last == std::string::npos)
        return std::string();
    if (path[last] == ':')
        return path.substr(0, last + 1);
    // In C:\file the backslash follows the colon and stays, because C: alone means the drive's
    // current folder.
    const bool keepBackslash = last > 0 && (path[last - 1] == ':' || path[last - 1] == '\\');
    return path.substr(0, keepBackslash ? last + 1 : last);
}

std::string FileNamePart(const std::string& path)
{
    // With no separator, npos + 1 wraps to 0 and the whole text is returned.
    return path.substr(path.find_last_of("\\/:") + 1);
}

std::string QuoteCommandArg(const std::string& path)
{
    if (path.find(' ') != std::string::npos)
        return "\"" + path + "\" ";
    return path + " ";
}

std::string NameLengthRefusal(const std::string& name)
{
    const size_t length = Utf16Length(name);
    if (length <= kLongestName)
        return std::string();
    return "\"" + Utf16Prefix(name, 16) + "...\" is " + std::to_string(length) + " characters long";
}
