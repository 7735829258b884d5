#include "components/ProfileText.h"

#include "rtl/Text.h"

namespace {

// The system's profile reader counts Ctrl+Z (an old end-of-file mark) as a blank.
bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

std::string TrimProfileBlanks(const std::string& text)
{
    return TrimIf(text, IsProfileBlank);
}

// The system keeps names and values as zero-terminated texts.
std::string CutAtNul(std::string text)
{
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

// A line ends at the next LF; only when none follows does a CR end it.
size_t NextLineStart(const std::string& text, size_t start)
{
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
        end = text.find('\r', start);
    return end == std::string::npos ? text.size() : end + 1;
}

}  // namespace

TProfileText::TProfileText(const std::string& text)
{
    sections_.emplace_back();
    int number = -1;
    for (size_t start = 0; start < text.size();) {
        const size_t next = NextLineStart(text, start);
        const std::string line = TrimProfileBlanks(text.substr(start, next - start));
        start = next;
        ++number;
        if (line.empty())
            continue;
        if (line[0] == '[') {
            // The name runs to the last "]" of the line; a header without one is read as a key.
            const size_t close = line.rfind(']');
            if (close != std::string::npos && close > 0) {
                sections_.emplace_back();
                sections_.back().Name = CutAtNul(TrimProfileBlanks(line.substr(1, close - 1)));
                continue;
            }
        }
        TKey key;
        key.Line = number;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            key.Name = CutAtNul(line);
        } else {
            key.Name = CutAtNul(TrimProfileBlanks(line.substr(0, equals)));
            key.Value = CutAtNul(TrimProfileBlanks(line.substr(equals + 1)));
            key.HasValue = true;
        }
        sections_.back().Keys.push_back(std::move(key));
    }
}

const TProfileText::TKey* TProfileText::Find(const std::string& section, const std::string& key) const
{
    const std::string sectionName = TrimProfileBlanks(CutAtNul(section)), keyName = TrimProfileBlanks(CutAtNul(key));
    for (const TSection& candidate : sections_) {
        if (!SameText(candidate.Name, sectionName))
            continue;
        // Only the first section of a name counts, and in it the first key of a name.
        for (const TKey& entry : candidate.Keys)
            if (SameText(entry.Name, keyName))
                return &entry;
        return nullptr;
    }
    return nullptr;
}

int TProfileText::KeyLine(const std::string& section, const std::string& key) const
{
    const TKey* entry = Find(section, key);
    return entry && entry->HasValue ? entry->Line : -1;
}

std::string TProfileText::ReadString(const std::string& section, const std::string& key, const std::string& fallback,
                                     size_t bufferSize) const
{
    if (bufferSize == 0)
        return std::string();
    const TKey* entry = Find(section, key);
    std::string value = entry && entry->HasValue ? entry->Value : CutAtNul(fallback);
    // One pair of quotes goes; a value cut short loses its last character instead, as the
    // system's reader does.
    const bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
    if (quoted)
        value.erase(0, 1);
    const size_t length = value.size();
    if (length > bufferSize - 1)
        value.resize(bufferSize - 1);
    if (quoted && bufferSize >= length && !value.empty())
        value.pop_back();
    return value;
}
