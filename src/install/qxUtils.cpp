#include "install/qxUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"

std::string AppendPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return text;
    std::string result;
    size_t start = 0;
    for (size_t found; (found = text.find(search, start)) != std::string::npos; start = found + search.size())
        result.append(text, start, found - start).append(replacement);
    return result.append(text, start, std::string::npos);
}

std::string ConvertLineBreaks(const std::string& text)
{
    return ReplaceAll(text, "\\n", "\r\n");
}

std::string StripTrailingBackslash(const std::string& path)
{
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string NameLengthRefusal(const std::string& name)
{
    if (name.size() <= kLongestName)
        return std::string();
    return "\"" + name.substr(0, 16) + "...\" is " + std::to_string(name.size()) + " characters long";
}

bool IsAtOrBelow(const std::string& path, const std::string& folder)
{
    const std::string base = StripTrailingBackslash(folder);
    if (base.empty() || path.size() < base.size() || !SameText(path.substr(0, base.size()), base))
        return false;
    return path.size() == base.size() || path[base.size()] == '\\';
}

std::string FolderPart(const std::string& path)
{
    const size_t last = path.find_last_of("\\:");
    if (last == std::string::npos)
        return std::string();
    if (path[last] == ':')
        return path.substr(0, last + 1);
    const bool keepBackslash = last > 0 && (path[last - 1] == ':' || path[last - 1] == '\\');
    return path.substr(0, keepBackslash ? last + 1 : last);
}

std::string FileNamePart(const std::string& path)
{
    return path.substr(path.find_last_of("\\/:") + 1);
}

std::string QuoteCommandArg(const std::string& path)
{
    if (path.find(' ') != std::string::npos)
        return "\"" + path + "\" ";
    return path + " ";
}

void RemoveEmptyLines(TStringList& lines)
{
    for (int i = lines.Count() - 1; i >= 0; --i)
        if (lines[i].empty())
            lines.Delete(i);
}

// A whole number with a separator between groups of three digits.
static std::string GroupThousands(const std::string& digits, const std::string& separator)
{
    std::string grouped;
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped = digits.substr(0, first);
    for (size_t i = first; i < digits.size(); i += 3)
        grouped += separator + digits.substr(i, 3);
    return grouped;
}

std::string SizeTextWith(int32_t bytes, const std::string& decimalSeparator, const std::string& thousandSeparator)
{
    if (bytes == 0)
        return "None";
    if (bytes < 1024)
        return Format("%dB", bytes);
    if (bytes < 1024000)
        return Format("%dK", bytes / 1024);
    // Tenths of 1,024,000 bytes rounded as "%.1f" rounds the double: to nearest by its exact
    // value, a tie to even. The double times ten is exact in a long double (57 bits of 64);
    // the volatile keeps the quotient from staying in a wider register on x87.
    const volatile double megabytes = bytes / 1024000.0;
    const long double scaled = static_cast<long double>(megabytes) * 10;
    int64_t tenths = static_cast<int64_t>(scaled);
    const long double fraction = scaled - static_cast<long double>(tenths);
    if (fraction > 0.5L || (fraction == 0.5L && tenths % 2 != 0))
        ++tenths;
    return GroupThousands(std::to_string(tenths / 10), thousandSeparator) + decimalSeparator +
           std::to_string(tenths % 10) + "M";
}

std::string DurationText(int32_t seconds)
{
    const int32_t hours = seconds / 3600;
    const int32_t minutes = seconds / 60 - 60 * hours;
    const int32_t rest = seconds - 3600 * hours - 60 * minutes;
    if (hours <= 0)
        return Format("%d min %d sec", minutes, rest);
    return Format("%d hour %d min %d sec", hours, minutes, rest);
}

bool FolderExists(const std::string& path)
{
    switch (path.size()) {
    case 0:
    case 1: return false;
    case 2: return path[1] == ':';
    case 3:
        if (path[1] == ':' && path[2] == '\\')
            return true;
        break;
    }
    return FolderExistsOnDisk(StripTrailingBackslash(path));
}

// The drive root (C:\), the UNC share (\\server\share) or the first name, then the
// names below it; a trailing empty name is dropped.
static std::vector<std::string> SplitFolders(const std::string& path)
{
    std::vector<std::string> elements;
    size_t start;
    if (path.size() >= 2 && path[1] == ':') {
        elements.push_back(path.substr(0, 3));
        start = 3;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        const size_t server = path.find('\\', 2);
        const size_t share = server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
        elements.push_back(path.substr(0, share));
        start = share == std::string::npos ? path.size() : share + 1;
    } else {
        const size_t first = path.find('\\');
        elements.push_back(path.substr(0, first));
        start = first == std::string::npos ? path.size() : first + 1;
    }
    while (start < path.size()) {
        const size_t stop = std::min(path.find('\\', start), path.size());
        elements.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    if (elements.size() > 1 && elements.back().empty())
        elements.pop_back();
    return elements;
}

bool ForceFolders(const std::string& path, TStringList* created)
{
    if (path.empty())
        return false;
    const std::string folder = StripTrailingBackslash(path);
    if (FolderExists(folder))
        return true;
    const std::vector<std::string> elements = SplitFolders(folder);
    std::string current = StripTrailingBackslash(elements[0]);
    for (size_t k = 1; k < elements.size(); ++k) {
        current += "\\" + elements[k];
        if (FolderExists(current))
            continue;
        if (!CreateFolder(current))
            return false;
        TCreatedFolders::Note(current);
        if (created)
            created->Add(current);
    }
    return true;
}

std::string GetTempFolder()
{
    return SystemTempFolder();
}

TStatus UniqueTempName(const std::string& folder, const std::string& ext, std::string& name)
{
    std::string prefix = folder.empty() ? GetTempFolder() : folder;
    if (prefix.size() < 3)
        return RaiseSilentAbort();
    prefix = AppendPath(prefix, "qx~");
    for (int n = 0;; ++n) {
        name = prefix + Format("%-.5d", n) + ext;
        if (!FileExists(name))
            return TStatus::Success();
    }
}

TStatus UniqueTempName(const std::string& folder, std::string& name)
{
    return UniqueTempName(folder, ".tmp", name);
}

int64_t CopyFileData(const std::string& source, const std::string& destination)
{
    // A copy that fails is told by its count: the errors are not needed.
    TFileStream in, out;
    if (!in.Open(source, TFileMode::OpenRead, TFileShare::DenyNone) ||
        !out.Open(destination, FileExists(destination) ? TFileMode::OpenReadWrite : TFileMode::Create,
                  TFileShare::DenyWrite)) {
        DiscardError();
        return 0;
    }
    int64_t total = 0;
    char piece[2048];
    for (;;) {
        const int32_t got = in.Read(piece, sizeof piece);
        if (got == 0)
            break;
        const int32_t written = got < 0 ? -1 : out.Write(piece, got);
        if (written < 0) {
            // The destination keeps what arrived, uncut.
            DiscardError();
            return total;
        }
        total += written;
        if (written < got)
            break;
    }
    if (!out.SetSize(total))
        DiscardError();
    return total;
}

TStatus WriteTextFile(const std::string& text, const std::string& path)
{
    return WriteFileText(path, text);
}

TStatus RewriteIniSection(const std::string& file, const std::string& section, const TStringList& lines)
{
    TStringList content;
    std::string text;
    if (ReadFileText(file, text))
        content.SetText(text);
    else
        DiscardError();  // a missing or unreadable file counts as empty
    const std::string header = "[" + section + "]";
    for (int i = 0; i < content.Count(); ++i) {
        if (!SameText(content[i], header))
            continue;
        content.Delete(i);
        while (i < content.Count() && (content[i].empty() || content[i][0] != '['))
            content.Delete(i);
        break;
    }
    content.Add(header);
    for (const std::string& line : lines)
        content.Add(line);
    return WriteFileText(file, content.Text());
}

namespace {
TCreatedFolders* activeFolderNotes = nullptr;
}

TCreatedFolders::TCreatedFolders() : outer_(std::exchange(activeFolderNotes, this)) {}

TCreatedFolders::~TCreatedFolders() { activeFolderNotes = outer_; }

void TCreatedFolders::Note(const std::string& folder)
{
    if (activeFolderNotes)
        activeFolderNotes->folders_.push_back(folder);
}

void TCreatedFolders::RemoveEmpty()
{
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
        RemoveFolder(*folder);
    folders_.clear();
}
