#include "uninst/qxUninstInfo.h"

#include <cstdint>
#include <utility>

#include "rtl/Text.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsBinary(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// A section header "[name]" (blanks around it allowed); false for any other line.
bool SectionHeader(const std::string& line, std::string& name)
{
    if (line.empty() || line[0] != '[')
        return false;
    const size_t close = line.find(']');
    if (close == std::string::npos)
        return false;
    name = TrimIf(line.substr(1, close - 1), IsBlank);
    return true;
}

// The profile functions drop one pair of quotes around a value.
std::string Unquoted(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

class TInfoReader {
public:
    explicit TInfoReader(TUninstInfo& info) : info_(info) {}

    void Line(const std::string& raw, int number)
    {
        const std::string line = TrimIf(raw, IsBlank);
        if (line.empty() || line[0] == ';')
            return;
        std::string name;
        if (SectionHeader(line, name)) {
            EnterSection(name);
            return;
        }
        switch (section_) {
        case TSection::Files: info_.Files.push_back(line); break;
        case TSection::Folders: info_.Folders.push_back(line); break;
        case TSection::General: GeneralLine(line, number); break;
        case TSection::Registry: KeyLine(line, number, info_.Registry); break;
        case TSection::UninstallKey: KeyLine(line, number, info_.UninstallKeys); break;
        case TSection::Other:
        case TSection::Repeated:
        case TSection::Count: break;
        case TSection::None: Unread(number, "it stands before the first section"); break;
        }
    }
    bool SawGeneral() const { return seen_[static_cast<int>(TSection::General)]; }

private:
    enum class TSection { None, Files, Folders, General, Registry, UninstallKey, Other, Repeated, Count };

    void EnterSection(const std::string& name)
    {
        static const char* const kNames[] = {"", "Files", "Folders", "General", "Registry", "UninstallKey"};
        section_ = TSection::Other;
        for (int i = 1; i < 6; ++i)
            if (SameText(name, kNames[i]))
                section_ = static_cast<TSection>(i);
        if (section_ == TSection::Other)
            return;
        // The profile functions read the first section of a name; so does the uninstaller.
        bool& seen = seen_[static_cast<int>(section_)];
        if (seen) {
            info_.UnreadLines.push_back("The section \"" + name + "\" appears a second time; only its first part is read");
            section_ = TSection::Repeated;
        }
        seen = true;
    }

    bool SplitLine(const std::string& line, int number, TIniEntry& entry)
    {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Unread(number, "it has no \"=\"");
            return false;
        }
        entry.first = TrimIf(line.substr(0, equals), IsBlank);
        entry.second = Unquoted(TrimIf(line.substr(equals + 1), IsBlank));
        return true;
    }

    void GeneralLine(const std::string& line, int number)
    {
        TIniEntry entry;
        if (!SplitLine(line, number, entry))
            return;
        // The first line of a key counts, as with the profile functions.
        if (SameText(entry.first, "ProgramName"))
            SetOnce(info_.ProgramName, programNameSet_, entry.second);
        else if (SameText(entry.first, "AfterUninstall"))
            SetOnce(info_.AfterUninstall, afterSet_, entry.second);
        else if (SameText(entry.first, "AfterUninstallParamString"))
            SetOnce(info_.AfterUninstallParams, paramsSet_, entry.second);
    }

    static void SetOnce(std::string& field, bool& set, const std::string& value)
    {
        if (!set)
            field = value;
        set = true;
    }

    void KeyLine(const std::string& line, int number, std::vector<TIniEntry>& entries)
    {
        TIniEntry entry;
        if (SplitLine(line, number, entry))
            entries.push_back(entry);
    }

    void Unread(int number, const std::string& reason)
    {
        info_.UnreadLines.push_back("Line " + std::to_string(number) + " is not read: " + reason);
    }

    TUninstInfo& info_;
    TSection section_ = TSection::None;
    bool seen_[static_cast<int>(TSection::Count)] = {};
    bool programNameSet_ = false, afterSet_ = false, paramsSet_ = false;
};

// Cuts a stream into lines as it arrives, through fixed buffers: CR LF, a lone CR or a lone
// LF ends a line. A line beyond the longest the reader keeps is cut there and marked. A file
// that starts with UTF-16's byte-order mark is read as UTF-16, and its lines come as UTF-8.
class TLineSplitter {
public:
    explicit TLineSplitter(TStream& source) : source_(source) {}

    // The next line; more is false at the end of the stream. Fails on binary data and when the
    // stream cannot be read.
    TStatus Next(std::string& line, bool& overlong, bool& more)
    {
        line.clear();
        overlong = false;
        for (;;) {
            if (at_ == chunk_.size()) {
                YB_TRY(Fill());
                if (chunk_.empty()) {
                    more = !line.empty() || overlong;
                    return TStatus::Success();
                }
            }
            const char c = chunk_[at_++];
            if (c == '\n' && afterCr_) {
                afterCr_ = false;
                continue;
            }
            afterCr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                more = true;
                return TStatus::Success();
            }
            if (IsBinary(c))
                return Raise(TErrorKind::UninstInfoError,
                             "The file holds binary data: it is not an uninstall information file");
            if (line.size() < kMaxUninstInfoLine)
                line += c;
            else
                overlong = true;
        }
    }

    bool Utf16() const { return utf16_; }

private:
    TStatus Fill()
    {
        at_ = 0;
        chunk_.clear();
        const TResult<int32_t> got = source_.Read(raw_, sizeof raw_);
        YB_TRY(got);
        const int32_t read = *got;
        std::string bytes = std::move(pending_);
        bytes.append(raw_, static_cast<size_t>(read));
        pending_.clear();
        if (first_) {
            first_ = false;
            utf16_ = bytes.compare(0, 2, "\xFF\xFE") == 0;
            if (utf16_)
                bytes.erase(0, 2);
        }
        if (!utf16_) {
            chunk_ = std::move(bytes);
            return TStatus::Success();
        }
        // A unit cut in half, or a high surrogate whose partner has not come yet, waits for
        // the next piece (at the end, it is what it is).
        size_t whole = bytes.size() & ~size_t(1);
        if (read > 0 && whole >= 2 && (static_cast<unsigned char>(bytes[whole - 1]) & 0xFC) == 0xD8)
            whole -= 2;
        pending_ = bytes.substr(whole);
        chunk_ = Utf16LeToUtf8(bytes.substr(0, whole));
        if (read > 0 && chunk_.empty() && !pending_.empty())
            return Fill();
        return TStatus::Success();
    }

    TStream& source_;
    char raw_[32768];
    std::string chunk_, pending_;
    size_t at_ = 0;
    bool afterCr_ = false, first_ = true, utf16_ = false;
};

}  // namespace

TStatus ReadUninstInfo(TStream& source, TUninstInfo& info, TTextDecoder decode)
{
    TUninstInfo read;
    TInfoReader reader(read);
    TLineSplitter lines(source);
    std::string line;
    bool overlong = false, more = false;
    for (int number = 1;; ++number) {
        YB_TRY(lines.Next(line, overlong, more));
        if (!more)
            break;
        if (overlong)
            read.UnreadLines.push_back("Line " + std::to_string(number) + " is not read: it is longer than " +
                                       std::to_string(kMaxUninstInfoLine) + " characters");
        else
            reader.Line(lines.Utf16() || !decode ? line : decode(line), number);
    }
    if (!reader.SawGeneral())
        return Raise(TErrorKind::UninstInfoError,
                     "The file has no [General] section: it is not an uninstall information file");
    info = std::move(read);
    return TStatus::Success();
}

TStatus ParseUninstInfo(const std::string& text, TUninstInfo& info, TTextDecoder decode)
{
    TReadOnlyMemoryStream source(text.data(), static_cast<int64_t>(text.size()));
    return ReadUninstInfo(source, info, decode);
}
