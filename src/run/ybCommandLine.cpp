/*
 * Splits a command line by hand and sorts its words into TSetupSwitches. ParseCommandLine and
 * CommandLineWords both step over the program's name, then take one word at a time with ReadWord
 * and go on from the position where it ended. SwitchOf tells which switch an unquoted text is, and
 * TakeRestOfLine may carry that position further for a folder. ReadPasswordFile stands apart: it
 * reads the file that parsing only names.
 */
#include "run/ybCommandLine.h"

#include <cstddef>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"

const char* const kSwitchesHelp =
    "setup.exe [MODULE] [/S] [/D=FOLDER] [/LOG=FILE] [/PASSWORDFILE=FILE]\r\n\r\n"
    "MODULE\tinstalls the package of that module instead of this program's own\r\n"
    "/S\truns silently even when the package is not marked silent: nothing is shown, every problem goes to "
    "the log and ends the run\r\n"
    "/D=FOLDER\tinstalls into FOLDER, a full path (quoted when it has blanks, or given last)\r\n"
    "/LOG=FILE\twrites the log of a silent run to FILE\r\n"
    "/PASSWORDFILE=FILE\ttakes the package password from the first line of FILE\r\n"
    "/?\tshows this list\r\n\r\n"
    "Exit code: 0 when the product was installed, 8 when not (the log of a silent run says why).";

namespace {

enum TSwitch { swNone, swSilent, swHelp, swFolder, swLog, swPasswordFile };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string& line, size_t at)
{
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    return at;
}

// Where the program's own name ends: at its closing quote, or at the first blank.
size_t SkipProgramName(const std::string& line)
{
    // A name without its closing quote takes the whole line, which leaves no arguments.
    if (!line.empty() && line[0] == '"') {
        const size_t quote = line.find('"', 1);
        return quote == std::string::npos ? line.size() : quote + 1;
    }
    size_t at = 0;
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    return at;
}

// One argument: its text without the quotes, the position just after it, and whether it
// held a quote.
struct TWord {
    std::string text;
    size_t end = 0;
    bool quoted = false;
};

TWord ReadWord(const std::string& line, size_t at)
{
    TWord word;
    bool inQuotes = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            // A quote only toggles the state, so /D="C:\My App" gives the text /D=C:\My App with
            // quoted set, and an unclosed quote runs to the end of the line.
            inQuotes = !inQuotes;
            word.quoted = true;
        } else if (IsBlank(c) && !inQuotes) {
            break;
        } else {
            word.text += c;
        }
    }
    word.end = at;
    return word;
}

bool StartsWithText(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The switch that text is, with its value after the "=".
TSwitch SwitchOf(const std::string& text, std::string& value)
{
    // The whole word must match, so /SILENT is no switch and falls through to swNone.
    if (SameText(text, "/S"))
        return swSilent;
    if (text == "/?")
        return swHelp;
    static const struct {
        const char* prefix;
        TSwitch kind;
    } valued[] = {{"/D=", swFolder}, {"/LOG=", swLog}, {"/PASSWORDFILE=", swPasswordFile}};
    for (const auto& candidate : valued)
        if (StartsWithText(text, candidate.prefix)) {
            // The value may be empty: /LOG= alone still counts as given.
            value = text.substr(std::string(candidate.prefix).size());
            return candidate.kind;
        }
    return swNone;
}

// Takes the words after an unquoted value into it, with the blanks between them as they
// stand, up to a quoted word, a switch or the end of the line; returns where the value ends.
size_t TakeRestOfLine(const std::string& line, size_t end, std::string& value)
{
    // For /D=C:\My App /S the value starts as C:\My, takes " App" and stops at /S. Blanks are
    // passed over only in next, so end stays right after the last word taken and trailing blanks
    // do not join the folder.
    for (size_t next = SkipBlanks(line, end); next < line.size(); next = SkipBlanks(line, end)) {
        const TWord word = ReadWord(line, next);
        std::string ignored;
        if (word.quoted || SwitchOf(word.text, ignored) != swNone)
            break;
        // Copied from the line rather than from word.text, which lacks the blanks before the word.
        value += line.substr(end, word.end - end);
        end = word.end;
    }
    return end;
}

}  // namespace

std::vector<std::string> CommandLineWords(const std::string& line)
{
    std::vector<std::string> words;
    // A word begins at a character that is no blank, so each round moves the position forward and
    // the loop ends.
    for (size_t at = SkipBlanks(line, SkipProgramName(line)); at < line.size();) {
        const TWord word = ReadWord(line, at);
        words.push_back(word.text);
        at = SkipBlanks(line, word.end);
    }
    return words;
}

TSetupSwitches ParseCommandLine(const std::string& line)
{
    TSetupSwitches switches;
    bool moduleGiven = false;
    for (size_t at = SkipBlanks(line, SkipProgramName(line)); at < line.size();) {
        TWord word = ReadWord(line, at);
        std::string value;
        switch (SwitchOf(word.text, value)) {
        case swSilent:
            switches.Silent = true;
            break;
        case swHelp:
            switches.ShowHelp = true;
            break;
        case swFolder:
            // Quotes anywhere in the word mark the folder as complete, so nothing after it is
            // added.
            if (!word.quoted)
                word.end = TakeRestOfLine(line, word.end, value);
            switches.HasTargetFolder = true;
            switches.TargetFolder = value;
            break;
        case swLog:
            switches.HasLogFile = true;
            switches.LogFile = value;
            break;
        case swPasswordFile:
            switches.HasPasswordFile = true;
            switches.PasswordFile = value;
            break;
        case swNone:
            // Further arguments are ignored, as they always were.
            if (!moduleGiven)
                switches.ModulePath = word.text;
            // A flag rather than a test of ModulePath, since an empty pair of quotes is an
            // argument too: "" followed by a name leaves ModulePath empty.
            moduleGiven = true;
            break;
        }
        at = SkipBlanks(line, word.end);
    }
    return switches;
}

TStatus ReadPasswordFile(const std::string& path, std::string& password)
{
    // A password has at most 128 bytes: what follows cannot belong to a right one.
    char start[256];
    TFileStream file;
    const TResult<int32_t> count = file.Open(path, TFileMode::OpenRead, TFileShare::DenyNone)
                                       ? file.Read(start, sizeof start)
                                       : TResult<int32_t>(TStatus::Failure());
    if (!count)
        return AddContext("Cannot read the password file given with /PASSWORDFILE=");
    const std::string text(start, static_cast<size_t>(*count));
    // Without a line break find_first_of gives npos and the whole text is kept; an empty file
    // gives an empty password.
    password = text.substr(0, text.find_first_of("\r\n"));
    return TStatus::Success();
}
