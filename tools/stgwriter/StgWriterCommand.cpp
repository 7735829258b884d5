// stgwriter's command line: creates storage files, marks members deleted and lists their
// directory.
#include "StgWriterCommand.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CodePage.h"
#include "StgWriter.h"
#include "ToolErrors.h"
#include "ToolOptions.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"

namespace {

// Printed to out when help is asked for, and to err below the message of a usage error. The text
// repeats defaults that are set elsewhere (format version, code page, attributes), so a change to
// one of them has to be made here too.
const char kUsage[] =
    "usage:\n"
    "  stgwriter create STORAGE [options] [member options] FILE...\n"
    "  stgwriter delete STORAGE NAME [--compact] [--codepage N]\n"
    "  stgwriter list STORAGE [--password TEXT] [--codepage N]\n"
    "                                             exit code 1 when the file does not check out\n"
    "  stgwriter --help | -h                      this text (also after a command)\n"
    "  stgwriter --version                        the version\n"
    "options of create:\n"
    "  --storage-version N  format of the file: 0x0100 (default) or 0x0101 (also --version N)\n"
    "  --extra HEX          extra data of version 0x0101, as hexadecimal digits\n"
    "  --password TEXT      password of the Blowfish filter and the password check\n"
    "  --check              store a password check (flag 0x0001)\n"
    "  --blowfish           Blowfish filter (flag 0x0002)\n"
    "  --zlib               zlib filter (flag 0x0004)\n"
    "  --xor                XOR scrambler filter (flag 0x0008)\n"
    "  --compact            ask readers to compact the file (flag 0x0010)\n"
    "  --flags N            further header flag bits\n"
    "  --codepage N         the ANSI code page of the machines the setup program is for (default\n"
    "                       1252): member names are stored in it, and read in it by delete and list\n"
    "member options, for the next FILE only:\n"
    "  --name NAME          member name, 1 to 64 characters (default: the file's name)\n"
    "  --id N               member ID (default: the member's number, from 1)\n"
    "  --attributes N       attributes (default 0x0200, what the component setup looks for)\n";

// A command line the tool cannot follow: said with the usage. The library's failures come
// back as results instead (Failed).
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a run writes: its results and answers, and its errors.
struct TConsole {
    // Both streams belong to the caller: the commands write to them and leave them open.
    std::FILE* out;
    std::FILE* err;
};

// Reports the failure of a step of the library: exit code 1.
int Failed(const TConsole& console)
{
    // TakeError supplies the reason, so this is called directly after the library step that
    // failed, before another step can leave an error of its own.
    std::fprintf(console.err, "stgwriter: %s\n", TakeError().Message.c_str());
    return 1;
}

// Both bounds are inclusive. Base 0 lets strtol choose the notation by prefix: 256 and 0x100 are
// the same number, while a leading zero means octal, so 010 is 8.
long ParseNumber(const std::string& text, long low, long high)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    // An empty text needs its own test: strtol then returns 0 with end at the terminator, which
    // would pass as a valid 0 wherever low allows it. The test of *end refuses trailing
    // characters, as in 12x.
    if (text.empty() || *end != 0 || value < low || value > high)
        throw TUsageError("not a number in range: " + text);
    return value;
}

// Each pair of digits goes through ParseNumber with 0x put before it, so 0aFF gives the bytes 10
// and 255. A pair with a wrong digit, such as 1g, stops strtol early and is refused there. An
// empty text gives no bytes.
std::vector<uint8_t> ParseHex(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw TUsageError("odd number of hexadecimal digits: " + text);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(ParseNumber("0x" + text.substr(i, 2), 0, 255)));
    return bytes;
}

std::string FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Checks the range only, which also makes the cast lossless; whether the system knows the page
// shows in OpenCodePage.
uint32_t ParseCodePage(const std::string& text) { return static_cast<uint32_t>(ParseNumber(text, 1, 65535)); }

// The code page the member names are stored in; one the system does not know is a usage error.
std::unique_ptr<TCodePage> OpenCodePage(uint32_t number)
{
    try {
        // The constructor raises EError for a page it cannot use. RunStgWriter catches only
        // TUsageError, so the error is turned into one here and ends as exit code 2 with the
        // usage.
        return std::make_unique<TCodePage>(number);
    } catch (const EError& error) {
        throw TUsageError("--codepage: " + error.Message());
    }
}

// The member name as the storage file holds it: UTF-8 converted to the code page, other bytes
// taken as the code page's already. what names the name in an error.
std::string StoredName(TCodePage& codePage, const std::string& name, const std::string& what)
{
    try {
        return codePage.PackageText(name);
    } catch (const EError& error) {
        throw TUsageError(what + ": " + error.Message());
    }
}

// Walks the arguments after the command and the storage path.
class TArguments {
public:
    // Copies the arguments from first on, so the walker does not depend on the caller's vector.
    // first must not exceed args.size(); Run makes sure of that by asking for two arguments before
    // it passes 2.
    TArguments(const std::vector<std::string>& args, size_t first)
        : argv_(args.begin() + static_cast<long>(first), args.end())
    {
    }
    bool More() const { return next_ < argv_.size(); }
    // Does not check the end itself: call it only after More() has returned true.
    std::string Next() { return argv_[next_++]; }
    // Takes whatever comes next, even if it looks like an option: --name --zlib names the member
    // "--zlib" and does not switch the filter on.
    std::string Value(const std::string& option)
    {
        if (!More())
            throw TUsageError(option + " needs a value");
        return Next();
    }

private:
    std::vector<std::string> argv_;
    size_t next_ = 0;
};

// A FILE of the command line and the member it becomes.
struct TMemberSource {
    std::string file;
    // Kept apart from the name itself, so that an empty --name is refused as empty and not quietly
    // replaced by the file's name. It also chooses the wording of the error in StoreMemberNames.
    bool named = false;
    TStgWriterMember member;
};

// Puts each member's name into the code page, refusing one the code page or the directory
// cannot hold.
void StoreMemberNames(TCodePage& codePage, std::vector<TMemberSource>& sources)
{
    for (TMemberSource& source : sources) {
        // Built before the conversion, because the next step overwrites Name with code page bytes,
        // and the message should show the name as it was typed.
        const std::string what = "the member name \"" + source.member.Name + "\" of " + source.file + " (" +
                                 (source.named ? "--name" : "the file's name, which --name replaces") + ")";
        source.member.Name = StoredName(codePage, source.member.Name, what);
        // The length is judged after the conversion, since the directory holds the converted
        // bytes. Forty letters ä take 80 bytes in UTF-8 but only 40 in code page 1252, so they fit
        // the 64 of the field.
        const std::string refusal = MemberNameRefusal(source.member.Name);
        if (!refusal.empty())
            throw TUsageError(what + ": " + refusal);
    }
}

// Works in stages: parse the whole command line, check it, convert the names, read every source
// file, and only then write. Options of the storage file count for all members wherever they
// stand, even after the last FILE, so nothing that depends on them may be done inside the loop.
int Create(const std::string& storage, TArguments args, const TConsole& console)
{
    TStgWriterOptions options;
    uint32_t codePageNumber = kDefaultCodePage;
    std::vector<TMemberSource> sources;
    // Collects the member options until a FILE arrives to take them.
    TMemberSource pending;
    // A separate flag, because an explicit --id 0 looks the same as the ID's initial value.
    bool numbered = false;
    std::string memberOption;  // the last one given for the next file
    while (args.More()) {
        // Flag options are or-ed together, so their order does not matter and --flags can add bits
        // but not clear any. Of a repeated option with a plain value the last one counts. Only a
        // double dash marks an option here: an argument such as -x is taken as a FILE.
        const std::string arg = args.Next();
        // Before the command, --version asks for the tool's; after create it has always
        // named the format.
        if (arg == "--storage-version" || arg == "--version")
            options.Version = static_cast<uint16_t>(ParseNumber(args.Value(arg), 0, 0xFFFF));
        else if (arg == "--extra")
            options.ExtraData = ParseHex(args.Value(arg));
        else if (arg == "--password")
            options.Password = args.Value(arg);
        else if (arg == "--check")
            options.Flags |= sfPassword;
        else if (arg == "--blowfish")
            options.Flags |= sfBlowFish;
        else if (arg == "--zlib")
            options.Flags |= sfZip;
        else if (arg == "--xor")
            options.Flags |= sfXORScrambler;
        else if (arg == "--compact")
            options.Flags |= sfCompact;
        else if (arg == "--flags")
            options.Flags |= static_cast<uint16_t>(ParseNumber(args.Value(arg), 0, 0xFFFF));
        else if (arg == "--codepage")
            codePageNumber = ParseCodePage(args.Value(arg));
        else if (arg == "--name")
            pending.member.Name = args.Value(arg), pending.named = true, memberOption = arg;
        else if (arg == "--id")
            pending.member.ID = static_cast<int32_t>(ParseNumber(args.Value(arg), INT32_MIN, INT32_MAX)),
            numbered = true, memberOption = arg;
        else if (arg == "--attributes")
            pending.member.Attributes = static_cast<uint16_t>(ParseNumber(args.Value(arg), 0, 0xFFFF)),
            memberOption = arg;
        else if (arg.compare(0, 2, "--") == 0)
            throw TUsageError("unknown option " + arg);
        else {
            pending.file = arg;
            if (!pending.named)
                pending.member.Name = FileNamePart(arg);
            // The size is read before the push, so the first file gets 1. The number is the file's
            // position and also counts files with an ID of their own: a, then --id 7 b, then c get
            // 1, 7 and 3.
            if (!numbered)
                pending.member.ID = static_cast<int32_t>(sources.size()) + 1;
            sources.push_back(std::move(pending));
            // The moved-from member is replaced by a new one, so that no name, ID or attributes
            // carry over to the next file.
            pending = TMemberSource();
            numbered = false;
            // Whatever is still set after the loop is therefore an option that no FILE followed.
            memberOption.clear();
        }
    }
    // Checked before anything is read or written: a member option with no file to take it, a
    // file that would hold no member and install nothing, a name the directory cannot hold.
    if (!memberOption.empty())
        throw TUsageError(memberOption + " is for the FILE after it, and no FILE follows");
    if (sources.empty())
        throw TUsageError("create needs at least one FILE: a storage file without members installs nothing");
    // Has to wait for the end of the loop, as --codepage may come after the files whose names it
    // governs.
    StoreMemberNames(*OpenCodePage(codePageNumber), sources);
    std::vector<TStgWriterMember> members;
    for (TMemberSource& source : sources) {
        // All sources are loaded into memory before the storage file is opened for writing, so an
        // unreadable one leaves an existing storage file as it was.
        std::string data;
        if (!ReadFileText(source.file, data))
            return Failed(console);
        source.member.Data.assign(data.begin(), data.end());
        members.push_back(std::move(source.member));
    }
    if (!WriteStorageFile(storage, options, members))
        return Failed(console);
    std::fprintf(console.out, "%s: %d member%s\n", storage.c_str(), static_cast<int>(members.size()),
                 members.size() == 1 ? "" : "s");
    return 0;
}

int Delete(const std::string& storage, TArguments args, const TConsole& console)
{
    if (!args.More())
        throw TUsageError("delete needs the NAME of the member after the storage file");
    // Taken as it stands, without a look for dashes, so the name must come before the options: a
    // --compact in this place would be the name to search for.
    const std::string name = args.Next();
    bool compact = false;
    uint32_t codePageNumber = kDefaultCodePage;
    while (args.More()) {
        const std::string arg = args.Next();
        if (arg == "--compact")
            compact = true;
        else if (arg == "--codepage")
            codePageNumber = ParseCodePage(args.Value(arg));
        else
            throw TUsageError("unknown option " + arg);
    }
    // The search compares with the bytes in the directory, so the name needs the same code page it
    // was stored with. An ü stored under 1252 is the single byte 0xFC and would not match its two
    // UTF-8 bytes.
    const std::string stored = StoredName(*OpenCodePage(codePageNumber), name, "the member name \"" + name + "\"");
    const TResult<bool> marked = MarkMemberDeleted(storage, stored, compact);
    // Two different outcomes: a result without a value means that the file could not be processed,
    // while the value false means that it was read and holds no such live member. Both end with
    // exit code 1.
    if (!marked)
        return Failed(console);
    if (!*marked) {
        std::fprintf(console.err, "stgwriter: %s has no member named %s\n", storage.c_str(), name.c_str());
        return 1;
    }
    return 0;
}

// Prints the directory first and checks the file afterwards, so a damaged file whose header can
// still be read shows its entries before its problems.
int List(const std::string& storage, TArguments args, const TConsole& console)
{
    // Stays without a value unless --password is given, so that CheckStorageFile can tell a
    // missing password from an empty one.
    std::optional<std::string> password;
    uint32_t codePageNumber = kDefaultCodePage;
    while (args.More()) {
        const std::string arg = args.Next();
        if (arg == "--password")
            password = args.Value(arg);
        else if (arg == "--codepage")
            codePageNumber = ParseCodePage(args.Value(arg));
        else
            throw TUsageError("unknown option " + arg);
    }
    const std::unique_ptr<TCodePage> codePage = OpenCodePage(codePageNumber);
    TStgListing listing;
    if (!ReadStorageListing(storage, listing))
        return Failed(console);
    // The lines name the members in the code page's bytes.
    for (const std::string& line : ListingLines(listing))
        std::fprintf(console.out, "%s\n", codePage->TerminalText(line).c_str());
    TStgCheck check;
    if (!CheckStorageFile(storage, password, check))
        return Failed(console);
    // A notice on out and not a problem: by itself it leaves the exit code at 0.
    if (check.keyUnknown)
        std::fprintf(console.out, "members not decoded: they pass through Blowfish, and no password the file takes "
                                  "is known (--password)\n");
    for (const std::string& problem : check.problems)
        std::fprintf(console.err, "stgwriter: %s: %s\n", storage.c_str(), codePage->TerminalText(problem).c_str());
    return check.problems.empty() ? 0 : 1;
}

int Run(const std::vector<std::string>& args, const TConsole& console)
{
    // Later code relies on this: args[0] and args[1] exist, and the arguments from index 2 on form
    // a valid, perhaps empty, range.
    if (args.size() < 2)
        throw TUsageError("a command and a storage file are needed");
    const std::string& command = args[0];
    const std::string& storage = args[1];
    // An option where the storage file belongs would become the file's name.
    if (storage.compare(0, 1, "-") == 0)
        throw TUsageError("the storage file comes right after the command, before the options (" + storage +
                          " is not taken as a file name; write ./" + storage + " for one)");
    if (command == "create")
        return Create(storage, TArguments(args, 2), console);
    if (command == "delete")
        return Delete(storage, TArguments(args, 2), console);
    if (command == "list")
        return List(storage, TArguments(args, 2), console);
    throw TUsageError("unknown command " + command);
}

}  // namespace

// Help counts only as the first or second argument. Further on it reaches the command's own
// parser, where create s.stg --help is an unknown option and ends with code 2.
int RunStgWriter(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // Help is asked for first, or after a command.
    if ((!args.empty() && IsHelpOption(args[0])) || (args.size() > 1 && IsHelpOption(args[1]))) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::fputs(VersionText("stgwriter").c_str(), out);
        return 0;
    }
    try {
        // Usage errors are thrown before WriteStorageFile or MarkMemberDeleted runs, which is what
        // lets code 2 mean that nothing was written. A new check has to keep to that order.
        return Run(args, TConsole{out, err});
    } catch (const TUsageError& error) {
        std::fprintf(err, "stgwriter: %s\n%s", error.what(), kUsage);
        return 2;
    }
}
