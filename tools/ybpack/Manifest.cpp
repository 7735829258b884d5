/*
 * Turns the text of a manifest into a TManifest that describes the package to build. ParseManifest
 * sets the file name and code page, then TParser walks the lines once, routing each by its section
 * to a handler that stores the value. Rules that span several lines wait for CheckWhole after the
 * last line, so most sections may come in any order. Handlers therefore keep the line numbers of
 * what they read, and errors leave as EManifestError pointing at the line to correct. Package text
 * is converted to the package's code page on the way in, and the date functions convert between
 * written dates and day counts.
 */
#include "Manifest.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "components/CompSetup.h"
#include "rtl/Text.h"
#include "setup/ybTypes.h"

// A line above zero gives "file(line): text"; zero stands for a fault that belongs to no single
// line and gives "file: text".
EManifestError::EManifestError(const std::string& file, int line, const std::string& text)
    : EError(line > 0 ? Format("%s(%d): %s", file.c_str(), line, text.c_str()) : file + ": " + text), line_(line)
{
}

const std::vector<TFlagName>& FlagNames()
{
    // Built on the first call and shared by reference afterwards. Flags() matches manifest words
    // against these names and ors in the masks, so a flag missing from this table is refused as
    // unknown.
    static const std::vector<TFlagName> names = {
        {"Encrypted", pfEncrypted},       {"RunCommand", pfRunCommand},
        {"DefaultFolder", pfDefaultFolder}, {"NumberedFolder", pfNumberedFolder},
        {"AskFolder", pfAskFolder},       {"DeleteTempFolder", pfDeleteTempFolder},
        {"RunWithRunner", pfRunWithRunner}, {"CustomDialogs", pfCustomDialogs},
        {"ClientDll", pfClientDll},       {"Uninstall", pfUninstall},
        {"NoFinalMessage", pfNoFinalMessage}, {"Silent", pfSilent},
    };
    return names;
}

namespace {

// Indexed by message line number, so the order must follow the numbering of the msg constants. A
// nullptr slot has no name of its own and is reached as LineN, as slot 7 is by "Line7"; slots
// added by a larger msgLineCount would start out as nullptr too.
const char* const kMessageKeys[msgLineCount] = {
    "SetupName",     "ProductName",     "WelcomeCaption", "WelcomeText", "ProgressText", "FolderCaption",
    "FolderPrompt",  nullptr,           "CancelFolder",   "PasswordCaption", "PasswordPrompt",
    "WrongPassword", "Yes",             "No",             "Cancel",      "OK",
    nullptr,         nullptr,           nullptr,          nullptr,       "License",      "NumberedFolder",
};

}  // namespace

std::string MessageKey(int line)
{
    // The range is tested before the table is read, so a number outside it also falls through to
    // the LineN form.
    if (line >= 0 && line < msgLineCount && kMessageKeys[line])
        return kMessageKeys[line];
    return Format("Line%d", line);
}

namespace {

// Gives the days from 1970-01-01 to a Gregorian date, negative before it. The date must already be
// valid, since nothing is checked here.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end of the year, where it
    // shifts no other month. January and February thus belong to the year before.
    y -= m <= 2;
    // C++ division truncates toward zero, so negative years are shifted first to round down to
    // their 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before each month: 0 for March,
    // 31 for April, 61 for May. Adding the unsigned form of -3 wraps round to the right small
    // number.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era holds 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080
    // - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and eras; a change to one must be
// matched in the other.
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era.
    // Day 0 has doe 135080, and 134991 / 365 gives year 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were taken from: 369 + 4 * 400 + 1 is
    // 1970 for day 0.
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// Day zero of the date values used here, 25569 days before 1970-01-01. ParseDateTime subtracts it
// and DateTimeText adds it back.
const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

// The month must be 1 to 12, as it indexes the table. ParseDateTime tests the month earlier in the
// same condition, so that order has to stay.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Takes a date alone, or a date, a blank or T, and HH:MM with optional :SS. On failure value is
// left as it was.
bool ParseDateTime(const std::string& text, double& value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used);
    // The count of consumed characters enforces the full width: "2024-1-5" yields three numbers
    // but only 8 characters, and is refused.
    if (n != 3 || used != 10)
        return false;
    std::string rest = text.substr(static_cast<size_t>(used));
    if (!rest.empty()) {
        if (rest[0] != ' ' && rest[0] != 'T')
            return false;
        rest.erase(0, 1);
        int got = std::sscanf(rest.c_str(), "%2d:%2d%n", &hour, &minute, &used);
        if (got != 2 || used != 5)
            return false;
        if (rest.size() > 5) {
            int more = 0;
            // The total length of 8 refuses anything after the seconds, which sscanf alone would
            // let pass.
            if (std::sscanf(rest.c_str() + 5, ":%2d%n", &second, &more) != 1 || more != 3 || rest.size() != 8)
                return false;
        }
    }
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
        return false;
    // Whole days plus the time as a fraction of a day: 1900-01-01 12:00 is day 2 and 43200 /
    // 86400, so 2.5.
    value = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                kEpoch) +
            (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

std::string DateTimeText(double value)
{
    // Values that are not finite or lie outside this range are shown as plain numbers, because the
    // rounding and calendar steps below need a bounded finite value.
    if (!std::isfinite(value) || value < -657434.0 || value > 2958466.0) {
        // The program's own Format has no floating point.
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // Rounding to whole seconds comes before the split into days, so a time just short of midnight
    // carries into the next day instead of showing 60 seconds.
    int64_t seconds = std::llround(value * 86400.0);
    // Rounds down for negative values so that the time of day stays positive: -0.25 is -21600
    // seconds, which becomes day -1 and 64800 seconds, or 1899-12-29 18:00:00.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    seconds -= days * 86400;
    int year, month, day;
    CivilFromDays(days + kEpoch, year, month, day);
    return Format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A value in double quotes keeps its blanks and may start with what would otherwise open
// a section or a comment.
std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Splits at any one of the separator characters and trims each part. Empty parts are kept, so
// "a,,b" gives three.
std::vector<std::string> SplitList(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is <= so that an empty text still gives one empty part, and a trailing separator an
    // empty last one. FileLine relies on this when it reads parts[0] unchecked.
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// Holds the state of one pass over one manifest. Line numbers and the records of seen keys build
// up during Parse, so an object serves for a single call; the manifest it fills belongs to the
// caller and must outlive it.
class TParser {
public:
    TParser(const std::string& fileName, TManifest& manifest) : file_(fileName), m_(manifest) {}

    void Parse(const std::string& text);

private:
    [[noreturn]] void Fail(const std::string& message) const { throw EManifestError(file_, line_, message); }

    bool Bool(const std::string& value) const;
    int64_t Integer(const std::string& value, int64_t low, int64_t high) const;
    std::string Text(const std::string& value) const;
    // The value as the package holds it; an error shows the value, or names it when it is secret.
    std::string PackageText(const std::string& value, const char* secret = nullptr) const;
    TManifestPath Path(const std::string& value) const;

    void SetupKey(const std::string& key, const std::string& value);
    void MessageKeyValue(const std::string& key, const std::string& value);
    void VersionKeyValue(const std::string& key, const std::string& value);
    void FileLine(const std::string& line);
    void ListLine(const std::string& line);
    void Flags(const std::string& value);
    void CheckNumberedFolder(const std::string& format) const;
    void CheckWhole() const;

    std::string file_;
    TManifest& m_;
    // Counts from 1 while Parse reads, and is 0 before the first line and after the last, when
    // Fail gives no line number.
    int line_ = 0;
    std::string section_;
    std::map<std::string, int> seen_;  // upper-case section.key -> line
    // Upper-case section name to the line of its header, for refusing a second one and for placing
    // errors about [Version] as a whole.
    std::map<std::string, int> sections_;
    // This and the line fields below remember where a key stood, for CheckWhole to report. Zero
    // means the key was not given, which CheckWhole also uses as its test for FileTime and
    // SelfCopyRegKey.
    int flagsLine_ = 0;
    int setFileTimeLine_ = 0;
    int fileTimeLine_ = 0;
    int selfCopyKeyLine_ = 0;
    int passwordLine_ = 0;
    // Package-wide defaults that FileLine copies into each file when it reads the file's line.
    bool compress_ = true;
    int level_ = 6;
    bool filesSeen_ = false;
};

bool TParser::Bool(const std::string& value) const
{
    const std::string v = UpperCase(value);
    if (v == "YES" || v == "TRUE" || v == "ON" || v == "1")
        return true;
    if (v == "NO" || v == "FALSE" || v == "OFF" || v == "0")
        return false;
    Fail("\"" + value + "\" is not yes or no");
}

// Reads an optional sign, then decimal digits, or hexadecimal ones after 0x: "-0x10" is -16. A
// leading zero does not mean octal, so "010" is 10. The whole value must be digits.
int64_t TParser::Integer(const std::string& value, int64_t low, int64_t high) const
{
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int base = 10;
    if (value.size() > i + 1 && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty value, a lone sign and a bare "0x".
    if (i >= value.size())
        Fail("\"" + value + "\" is not a number");
    int64_t result = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            Fail("\"" + value + "\" is not a number");
        result = result * base + digit;
        // Stops long before int64_t could overflow, since result is at most 2^40 ahead of each
        // multiplication. Limits passed by callers must therefore lie within 2^40 either side of
        // zero.
        if (result > (int64_t(1) << 40))
            Fail(value + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    }
    if (negative)
        result = -result;
    if (result < low || result > high)
        Fail(value + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    return result;
}

std::string TParser::Text(const std::string& value) const
{
    const std::string text = PackageText(value);
    // Measured after the conversion, because the limit is on the bytes the package holds, not on
    // the UTF-8 text of the manifest.
    if (text.size() > 65535)
        Fail("the text is " + std::to_string(text.size()) + " bytes long; at most 65535 fit");
    return text;
}

std::string TParser::PackageText(const std::string& value, const char* secret) const
{
    // The :: is needed to reach the free function; without it the name would find this member.
    return ::PackageText(m_, line_, secret ? std::string(secret) : "\"" + value + "\"", value);
}

TManifestPath TParser::Path(const std::string& value) const
{
    if (value.empty())
        Fail("a file name is missing");
    // The line travels with the path so that a later error about the file can still point into the
    // manifest.
    return {value, line_};
}

void TParser::Flags(const std::string& value)
{
    uint16_t flags = 0;
    for (const std::string& word : SplitList(value, ", \t")) {
        // A comma followed by a blank counts as two separators and leaves an empty word between
        // them.
        if (word.empty())
            continue;
        std::string name = word;
        // Names may carry the constants' own prefix, so "pfSilent" and "Silent" are the same flag.
        if (name.size() > 2 && (name.compare(0, 2, "pf") == 0))
            name.erase(0, 2);
        bool known = false;
        for (const TFlagName& flag : FlagNames())
            if (SameText(name, flag.name)) {
                flags = static_cast<uint16_t>(flags | flag.mask);
                known = true;
            }
        if (!known)
            Fail("unknown flag \"" + word + "\"");
    }
    // Assigns the whole word, and only once each name is known. Bits that Parse derives from other
    // keys must be added after the last line for this reason.
    m_.content.header.Flags = flags;
    flagsLine_ = line_;
}

// Stores one [Setup] value. Parse has already refused repeated keys, so each branch runs at most
// once per manifest.
void TParser::SetupKey(const std::string& key, const std::string& value)
{
    TYBHeaderSL& h = m_.content.header;
    const std::string k = UpperCase(key);
    if (k == "FLAGS")
        Flags(value);
    else if (k == "PASSWORD") {
        // The user types it into the setup program's dialog, which reads the code page's bytes.
        const std::string password = PackageText(value, "the password");
        // The limit is on converted bytes, and the message gives only the length so that the
        // password is not shown.
        if (password.size() > kCheckBlockSize)
            Fail(Format("the password is %d bytes long; at most %d fit", static_cast<int>(password.size()),
                        kCheckBlockSize));
        m_.content.password = password;
        passwordLine_ = line_;
    } else if (k == "COMPRESS")
        compress_ = Bool(value);
    else if (k == "COMPRESSIONLEVEL")
        level_ = static_cast<int>(Integer(value, 0, 9));
    else if (k == "DEFAULTFOLDER")
        h.DefaultFolder = Text(value);
    else if (k == "RUNCOMMAND")
        h.RunCommand = Text(value);
    else if (k == "RUNPARAMS")
        h.RunParams = Text(value);
    else if (k == "TEMPFOLDERINDEX") {
        // The range here only keeps the cast to int16_t exact; whether the folder exists is
        // checked in CheckWhole, as [TargetFolders] may still follow.
        h.TempFolderIndex = static_cast<int16_t>(Integer(value, -1, 32767));
        m_.tempFolderLine = line_;
    } else if (k == "SETUPINF") {
        if (value.empty())
            Fail("SetupInf names no file");
        m_.setupInfName = PackageText(value);
        // Shared with SetupInfIndex, so when both are given the error in CheckWhole points at the
        // later one.
        m_.setupInfLine = line_;
    } else if (k == "SETUPINFINDEX") {
        h.SetupInfIndex = static_cast<int16_t>(Integer(value, -1, 32767));
        m_.setupInfLine = line_;
    } else if (k == "FOLDERMASK")
        h.FolderMask = static_cast<uint32_t>(Integer(value, 0, 0xFFFFFFFFll));
    else if (k == "UNINSTALLDIR")
        h.UninstallDir = Text(value);
    else if (k == "UNINSTALLICON")
        h.UninstallIcon = Text(value);
    else if (k == "AFTERUNINSTALLCOMMAND")
        h.AfterUninstallCommand = Text(value);
    else if (k == "AFTERUNINSTALLPARAMS")
        h.AfterUninstallParams = Text(value);
    else if (k == "SETFILETIME") {
        h.SetFileTime = Bool(value);
        setFileTimeLine_ = line_;
    } else if (k == "FILETIME") {
        if (!ParseDateTime(value, h.FileTime))
            Fail("\"" + value + "\" is not a date-time (YYYY-MM-DD HH:MM:SS)");
        fileTimeLine_ = line_;
    } else if (k == "SELFCOPYPATH") {
        h.SelfCopyPath = Text(value);
        // An empty path counts as no self copy, and a SelfCopyRegKey beside it is then refused by
        // CheckWhole.
        h.SelfCopy = !value.empty();
    } else if (k == "SELFCOPYREGKEY") {
        h.SelfCopyRegKey = Text(value);
        selfCopyKeyLine_ = line_;
    } else if (k == "DIALOGS")
        m_.dialogs = Path(value);
    else if (k == "CLIENTDLL")
        m_.clientDll = Path(value);
    else if (k == "COMPONENTINF")
        m_.componentInf = Path(value);
    else if (k == "EXECUTIONLEVEL") {
        if (!ParseExecutionLevel(value, m_.vendor.level))
            Fail("\"" + value + "\" is not an execution level (admin, highest or user)");
        m_.vendor.levelGiven = true;
    } else if (k == "ICON")
        m_.icon = Path(value);
    else
        Fail("unknown key \"" + key + "\" in [Setup]");
    // Files already read have copied the defaults, so a later change would miss them without
    // notice. The [Files] header alone is enough to close these keys.
    if (filesSeen_ && (k == "COMPRESS" || k == "COMPRESSIONLEVEL"))
        Fail(key + " must come before [Files]");
}

// Accepts flags, a width and one of d, i, u, x or X: in "Folder %03d" the 0 and 3 are skipped and
// d is counted. Precision, length modifiers, * and a lone % at the end are refused.
void TParser::CheckNumberedFolder(const std::string& format) const
{
    // The setup program formats this line with one integer: anything else would read
    // arguments that are not there.
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        // "%%" prints a percent sign and takes no argument, so it is not counted.
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos)
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i >= format.size() || std::string("diuxX").find(format[i]) == std::string::npos)
            Fail("NumberedFolder may hold one integer conversion (%d) and nothing else with %");
        ++conversions;
    }
    if (conversions != 1)
        Fail("NumberedFolder needs exactly one integer conversion (%d)");
}

void TParser::MessageKeyValue(const std::string& key, const std::string& value)
{
    // Handled ahead of the table because it names a file to read, not the text of a message line.
    if (SameText(key, "LicenseFile")) {
        m_.licenseFile = Path(value);
        return;
    }
    int line = -1;
    // A line can be set by its name or by its number: index 12 answers to both "Yes" and "Line12".
    // Lines not given keep the defaults set at the start of Parse.
    for (int i = 0; i < msgLineCount; ++i)
        if (SameText(key, MessageKey(i)) || SameText(key, Format("Line%d", i)))
            line = i;
    if (line < 0)
        Fail("unknown message \"" + key + "\"");
    if (line == msgNumberedFolder)
        CheckNumberedFolder(value);
    m_.content.messages[static_cast<size_t>(line)] = Text(value);
}

void TParser::VersionKeyValue(const std::string& key, const std::string& value)
{
    try {
        SetVersionValue(m_.vendor.version, key, value);
    } catch (const EError& error) {
        // SetVersionValue knows nothing of the manifest, so its error is raised again with the
        // file and line.
        Fail(error.Message());
    }
}

// Reads one [Files] line into a TManifestFile. For "bin/app.exe = build/app.exe, level=9" the
// target is bin\app.exe, the source build\app.exe, and the file is compressed at level 9.
void TParser::FileLine(const std::string& text)
{
    // target = source[, option]... or just source
    TManifestFile file;
    file.line = line_;
    file.compress = compress_;
    file.level = level_;
    const size_t equals = text.find('=');
    std::vector<std::string> parts =
        SplitList(equals == std::string::npos ? text : text.substr(equals + 1), ",");
    std::string source = Unquote(parts[0]);
    if (source.empty())
        Fail("the source file is missing");
    for (char& c : source)
        if (c == '/')
            c = '\\';
    // A source ending in a slash of either kind stands for a folder. The check above guarantees a
    // last character to look at.
    file.folder = source.back() == '\\';
    file.source = source;
    std::string target;
    if (equals != std::string::npos)
        target = Unquote(Trim(text.substr(0, equals)));
    else if (!file.folder)
        target = source.substr(source.find_last_of("\\:") == std::string::npos ? 0 : source.find_last_of("\\:") + 1);
    for (char& c : target)
        if (c == '/')
            c = '\\';
    // Must come before CheckEntryName, which expects the name in the package's code page.
    target = PackageText(target);
    if (file.folder)
        while (!target.empty() && target.back() == '\\')
            target.pop_back();
    // An empty target or "." puts the folder's contents straight into the target folder, so there
    // is no entry name to check.
    if (file.folder && (target.empty() || target == "."))
        target.clear();
    else
        CheckEntryName(m_, line_, target);
    file.target = target;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        const size_t at = option.find('=');
        // With no = in the option, at is npos and substr takes the whole text, which is well
        // defined; the test below then refuses it. A trailing comma ends up there as an empty
        // option.
        const std::string name = Trim(option.substr(0, at));
        const std::string value = at == std::string::npos ? std::string() : Trim(option.substr(at + 1));
        if (at == std::string::npos)
            Fail("option \"" + option + "\" needs a value (folder=, compress= or level=)");
        if (SameText(name, "folder"))
            file.folderIndex = static_cast<int32_t>(Integer(value, -1, 0x7FFFFFFF));
        else if (SameText(name, "compress"))
            file.compress = Bool(value);
        else if (SameText(name, "level")) {
            file.level = static_cast<int>(Integer(value, 0, 9));
            // Giving a level turns compression on, and options apply from left to right:
            // "compress=no, level=9" compresses, while "level=9, compress=no" does not.
            file.compress = true;
        } else
            Fail("unknown file option \"" + name + "\" (folder=, compress= or level=)");
    }
    m_.files.push_back(file);
}

// The whole line is the value, so = has no meaning here. A quoted empty string adds an empty
// entry, which a blank line cannot do because Parse skips it.
void TParser::ListLine(const std::string& line)
{
    TYBHeaderSL& h = m_.content.header;
    const std::string value = Text(Unquote(line));
    if (section_ == "TARGETFOLDERS")
        h.TargetFolders.Add(value);
    else if (section_ == "EARLIERPRODUCTS")
        h.EarlierProducts.Add(value);
    else if (section_ == "COMPONENTS") {
        h.Components.Add(value);
        // Grows in step with Components, so that CheckComponentDescription can turn a component's
        // index into its manifest line.
        m_.componentLines.push_back(line_);
    } else {
        // Only [ComponentInfLines] is left, as Parse refuses unknown sections. The 0 marks a line
        // written in the manifest itself rather than read from another file.
        h.ComponentInfLines.Add(value);
        m_.componentInfOrigins.push_back({line_, 0});
    }
}

// Checks the rules that need the complete manifest. It reports through failAt with remembered
// lines, because line_ is already 0 by now.
void TParser::CheckWhole() const
{
    const TYBHeaderSL& h = m_.content.header;
    auto failAt = [this](int line, const std::string& message) { throw EManifestError(file_, line, message); };
    if ((h.Flags & pfEncrypted) && m_.content.password.empty())
        failAt(flagsLine_, "the flag Encrypted needs a Password");
    if ((h.Flags & pfCustomDialogs) && !m_.dialogs.Given())
        failAt(flagsLine_, "the flag CustomDialogs needs a Dialogs DLL");
    if ((h.Flags & pfClientDll) && !m_.clientDll.Given())
        failAt(flagsLine_, "the flag ClientDll needs a ClientDll DLL");
    if (h.SetFileTime && fileTimeLine_ == 0)
        failAt(setFileTimeLine_, "SetFileTime needs a FileTime");
    if (!h.SelfCopy && selfCopyKeyLine_ != 0)
        failAt(selfCopyKeyLine_, "SelfCopyRegKey needs a SelfCopyPath");
    if (h.TempFolderIndex >= h.TargetFolders.Count())
        failAt(m_.tempFolderLine, Format("TempFolderIndex %d names no target folder (the manifest lists %d)",
                                         h.TempFolderIndex, h.TargetFolders.Count()));
    // Checked here rather than in FileLine because [TargetFolders] may follow [Files]. With two
    // folders listed, 0 and 1 pass and 2 is refused.
    for (const TManifestFile& file : m_.files)
        if (file.folderIndex >= h.TargetFolders.Count())
            failAt(file.line, Format("folder=%d names no target folder (the manifest lists %d)", file.folderIndex,
                                     h.TargetFolders.Count()));
    if (h.Components.Count() > 65535 || h.ComponentInfLines.Count() > 65535)
        failAt(0, "more than 65535 components or component lines");
    // Asks seen_ whether the key was given, since the stored index alone cannot tell a given value
    // from the default.
    if (!m_.setupInfName.empty() && seen_.count("SETUP.SETUPINFINDEX"))
        failAt(m_.setupInfLine, "give SetupInf or SetupInfIndex, not both");
    // [Version] may be left out entirely, but once its header appears the required keys must all
    // be there.
    if (sections_.count("VERSION")) {
        const std::string missing = MissingVersionKeys(m_.vendor.version);
        if (!missing.empty())
            failAt(sections_.at("VERSION"), "[Version] lacks " + missing);
    }
}

void TParser::Parse(const std::string& input)
{
    std::string text = input;
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first line and hide its [
    // or its comment sign.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    // Set before any line is read, so that [Messages] overrides single lines of a complete set.
    m_.content.messages = DefaultMessages();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line_;
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Takes off the carriage return of a CRLF ending; one left anywhere else in the line is
        // refused just below.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (raw.find('\0') != std::string::npos || raw.find('\r') != std::string::npos)
            Fail("the line holds a NUL or carriage-return character");
        const std::string line = Trim(raw);
        // Comments take a whole line. A ; or # after other text is part of the value.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Also refuses a lone "[", so the substr below always has at least the two brackets to
            // remove.
            if (line.back() != ']')
                Fail("a section name must end with ]");
            const std::string name = Trim(line.substr(1, line.size() - 2));
            const std::string upper = UpperCase(name);
            static const char* const known[] = {"SETUP",      "MESSAGES",        "FILES",
                                                "TARGETFOLDERS", "EARLIERPRODUCTS", "COMPONENTS",
                                                "COMPONENTINFLINES", "VERSION"};
            bool isKnown = false;
            for (const char* k : known)
                isKnown = isKnown || upper == k;
            if (!isKnown)
                Fail("unknown section [" + name + "]");
            if (sections_.count(upper))
                Fail(Format("section [%s] appears twice (first on line %d)", name.c_str(), sections_[upper]));
            sections_[upper] = line_;
            section_ = upper;
            filesSeen_ = filesSeen_ || upper == "FILES";
            continue;
        }
        if (section_.empty())
            Fail("a line outside of any section");
        if (section_ == "FILES") {
            FileLine(line);
            continue;
        }
        if (section_ != "SETUP" && section_ != "MESSAGES" && section_ != "VERSION") {
            ListLine(line);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            Fail("expected key = value");
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Unquote(Trim(line.substr(equals + 1)));
        if (key.empty())
            Fail("a key name is missing before =");
        // The section is part of the id, so the same key may appear in two sections. CheckWhole
        // looks up ids in this form, such as SETUP.SETUPINFINDEX.
        const std::string id = section_ + "." + UpperCase(key);
        if (seen_.count(id))
            Fail(Format("%s is set twice (first on line %d)", key.c_str(), seen_[id]));
        seen_[id] = line_;
        if (section_ == "SETUP")
            SetupKey(key, value);
        else if (section_ == "VERSION")
            VersionKeyValue(key, value);
        else
            MessageKeyValue(key, value);
    }
    line_ = 0;
    CheckWhole();
    // These flags follow from what the manifest gives, like Encrypted from the password.
    if (m_.dialogs.Given())
        m_.content.header.Flags |= pfCustomDialogs;
    // Added after the last line on purpose: Flags() assigns the whole word, so a Flags line below
    // the DLL's key would wipe a bit set earlier.
    if (m_.clientDll.Given())
        m_.content.header.Flags |= pfClientDll;
    m_.vendor.hasVersion = sections_.count("VERSION") != 0;
}

}  // namespace

// Converts UTF-8 text to the package's code page and ties a failure to its manifest line. The
// parameter what is shown in the message, so callers pass a description instead of the text when
// it is secret.
std::string PackageText(const TManifest& manifest, int line, const std::string& what, const std::string& text)
{
    try {
        return manifest.codePage->PackageText(text);
    } catch (const EError& error) {
        throw EManifestError(manifest.fileName, line, what + ": " + error.Message());
    }
}

void CheckEntryName(const TManifest& manifest, int line, const std::string& name)
{
    // Converts the name back from the code page, so the check and the message work on the text as
    // the package will give it, not as it was typed.
    const std::string read = manifest.codePage->Utf8Text(name);
    const std::string refusal = EntryNameRefusal(read);
    if (!refusal.empty())
        throw EManifestError(manifest.fileName, line,
                             "\"" + read + "\" is not a name inside the target folder: " + refusal);
}

void CheckComponentDescription(const TManifest& manifest)
{
    const TYBHeaderSL& header = manifest.content.header;
    TDescriptionFault fault;
    if (CheckComponentDescription(header.ComponentInfLines.Text(), header.Components, fault))
        return;
    // TakeError fetches the reason left by the failed check, so nothing that could set another
    // error should come between the two.
    const std::string message = "the setup program refuses the component description: " + TakeError().Message;
    // A refused name is its line of Components; a refused value, the line that gives it.
    if (fault.key.empty() || fault.line < 0) {
        const size_t index = fault.component;
        // An index with no recorded line falls back to 0, which reports the fault against the file
        // as a whole.
        throw EManifestError(manifest.fileName,
                             index < manifest.componentLines.size() ? manifest.componentLines[index] : 0, message);
    }
    const size_t index = static_cast<size_t>(fault.line);
    const TLineOrigin origin =
        index < manifest.componentInfOrigins.size() ? manifest.componentInfOrigins[index] : TLineOrigin();
    // A fileLine of 0 means the faulty line stands in the manifest. Otherwise it came from the
    // ComponentInf file: the error still points at the manifest line, and the message adds the
    // line within that file.
    if (origin.fileLine == 0)
        throw EManifestError(manifest.fileName, origin.line, message);
    throw EManifestError(manifest.fileName, origin.line,
                         Format("line %d of %s: ", origin.fileLine, manifest.componentInf.path.c_str()) + message);
}

// The file name and code page must be set before Parse, since its conversions and error messages
// use both. If parsing throws, the half-filled manifest is freed and the caller gets only the
// exception.
std::unique_ptr<TManifest> ParseManifest(const std::string& text, const std::string& fileName, uint32_t codePage)
{
    auto manifest = std::make_unique<TManifest>();
    manifest->fileName = fileName;
    manifest->codePage = std::make_unique<TCodePage>(codePage);
    TParser(fileName, *manifest).Parse(text);
    return manifest;
}
