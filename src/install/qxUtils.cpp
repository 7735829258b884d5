/*
 * Gathers the helpers the installer's steps share: text replacement, size and duration texts,
 * temporary names, file copies and INI sections. The text functions return new strings, and the
 * file functions report failure through a status or, for the copy, through the byte count.
 */
#include "install/qxUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search would match at start forever, without moving on.
    if (search.empty())
        return text;
    std::string result;
    size_t start = 0;
    // The search resumes behind the match in the original text, so a replacement that contains the
    // search text is not replaced again.
    for (size_t found; (found = text.find(search, start)) != std::string::npos; start = found + search.size())
        result.append(text, start, found - start).append(replacement);
    return result.append(text, start, std::string::npos);
}

std::string ConvertLineBreaks(const std::string& text)
{
    return ReplaceAll(text, "\\n", "\r\n");
}

void RemoveEmptyLines(TStringList& lines)
{
    // Going backwards keeps a deletion from shifting lines that are still to be visited.
    for (int i = lines.Count() - 1; i >= 0; --i)
        if (lines[i].empty())
            lines.Delete(i);
}

// A whole number with a separator between groups of three digits.
static std::string GroupThousands(const std::string& digits, const std::string& separator)
{
    std::string grouped;
    // The first group takes the one or two digits left over, or three when none are: "1234567"
    // starts with "1" and becomes 1,234,567 with a comma.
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
    // Whole units are cut, not rounded: 1536 gives "1K" and 1023999 gives "999K".
    if (bytes < 1024000)
        return Format("%dK", bytes / 1024);
    // Tenths of 1,024,000 bytes rounded as "%.1f" rounds the double: to nearest by its exact
    // value, a tie to even. The double times ten is exact in a long double (57 bits of 64);
    // the volatile keeps the quotient from staying in a wider register on x87.
    const volatile double megabytes = bytes / 1024000.0;
    const long double scaled = static_cast<long double>(megabytes) * 10;
    int64_t tenths = static_cast<int64_t>(scaled);
    const long double fraction = scaled - static_cast<long double>(tenths);
    // Ties go to the even digit: 1280000 bytes are 12.5 tenths and give 1.2M, 1792000 are 17.5 and
    // give 1.8M.
    if (fraction > 0.5L || (fraction == 0.5L && tenths % 2 != 0))
        ++tenths;
    return GroupThousands(std::to_string(tenths / 10), thousandSeparator) + decimalSeparator +
           std::to_string(tenths % 10) + "M";
}

std::string DurationText(int32_t seconds)
{
    const int32_t hours = seconds / 3600;
    // Minutes beyond the full hours: 3725 seconds are 62 minutes less 60, so the text is "1 hour 2
    // min 5 sec".
    const int32_t minutes = seconds / 60 - 60 * hours;
    const int32_t rest = seconds - 3600 * hours - 60 * minutes;
    if (hours <= 0)
        return Format("%d min %d sec", minutes, rest);
    return Format("%d hour %d min %d sec", hours, minutes, rest);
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
    // The number is padded with zeros to five digits, from qx~00000 on. No file is created, so a
    // second call gives the same name until the caller creates it.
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
        const TResult<int32_t> got = in.Read(piece, sizeof piece);
        if (got && *got == 0)
            break;
        // A failed read is passed on as the write's result, so the one check below handles both
        // failures.
        const TResult<int32_t> written = got ? out.Write(piece, *got) : got;
        if (!written) {
            // The destination keeps what arrived, uncut.
            DiscardError();
            return total;
        }
        total += *written;
        // A short write ends the copy; total already includes the part that was written.
        if (*written < *got)
            break;
    }
    // An existing destination is overwritten in place, so the rest of a longer old file is cut off
    // here.
    if (!out.SetSize(total))
        DiscardError();
    return total;
}

TStatus WriteTextFile(const std::string& text, const std::string& path)
{
    return WriteFileText(path, text);
}

std::string ReplaceIniSection(const std::string& text, const std::string& section, const TStringList& lines)
{
    TStringList content;
    content.SetText(text);
    const std::string header = "[" + section + "]";
    for (int i = 0; i < content.Count(); ++i) {
        if (!SameText(content[i], header))
            continue;
        // After each deletion the next line moves to index i, so i stays put until a line starting
        // with "[" or the end. Comments and blank lines of the section go too, and a later section
        // of the same name is kept.
        content.Delete(i);
        while (i < content.Count() && (content[i].empty() || content[i][0] != '['))
            content.Delete(i);
        break;
    }
    content.Add(header);
    for (const std::string& line : lines)
        content.Add(line);
    return content.Text();
}

namespace {

const char* const kExtractionError =
    "Cannot write to file:\\n\"%s\"\\n\\nPossible reasons:\\n1. Disk is full or inaccessible.\\n2. The file is in "
    "use by system or another program.\\n3. Source data is corrupted.\\n\\nTIP: If disk is accessible and has "
    "enough free \\nspace, try to restart your machine, then try\\nagain. If the problem persists, please\\ncontact "
    "the product vendor.";

}  // namespace

std::string ExtractionErrorText(const std::string& path)
{
    // The line breaks are expanded before the path goes in; the other way round, the "\n" in a
    // path such as C:\new would become a line break.
    return ReplaceAll(ConvertLineBreaks(kExtractionError), "%s", path);
}
