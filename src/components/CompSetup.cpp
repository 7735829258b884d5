/*
 * Turns a component description into component and file records, decides through a file probe
 * which components still need setup, and checks descriptions, redirections, download names and
 * storage file hashes. LoadComponentList parses the text and loads one component per name;
 * NeedsSetup then asks its files in order, and each compares its required version with the one the
 * probe reports. Verdicts are kept in the objects, so loading has to come before the first
 * question. Failures return through TStatus or TResult, while the message waits as the last error
 * until TakeError fetches it. CheckComponentDescription runs the same loading and file checks
 * against a probe that finds every file.
 */
#include "components/CompSetup.h"

#include <algorithm>
#include <string>

#include "crypto/Sha256.h"
#include "install/qxINFFiles.h"
#include "install/qxUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "install/NameRules.h"
#include "storage/qxStgImp.h"

namespace {

// A version part as a signed decimal number; leading blanks are allowed, as the old
// conversion allowed them.
TStatus VersionNumber(const std::string& part, const std::string& text, uint16_t& number)
{
    // A part that is empty or all blanks leaves digits empty, and the test below then refuses it.
    size_t start = part.find_first_not_of(" \t");
    const std::string digits = start == std::string::npos ? std::string() : part.substr(start);
    int32_t value = 0;
    // TryParseInteger takes a leading "$" as the mark of a hexadecimal number, which
    // DescriptionInteger relies on; here it has to be turned away so that versions stay decimal.
    const bool decimal = !digits.empty() && digits[0] != '$';
    if (!decimal || !TryParseInteger(digits, value))
        return Raise(TErrorKind::DescriptionError,
                     "\"" + text + "\" is not a version number (major.minor.release.build)");
    // The detour through uint32_t keeps the low 16 bits of negative numbers too: 65537 becomes 1
    // and -1 becomes 65535.
    number = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    return TStatus::Success();
}

// The four numbers of a version as one value, major in the highest bits.
uint64_t VersionOrder(const TFileVersion& version)
{
    return static_cast<uint64_t>(version.Major) << 48 | static_cast<uint64_t>(version.Minor) << 32 |
           static_cast<uint64_t>(version.Release) << 16 | version.Build;
}

}  // namespace

TStatus ParseVersion(const std::string& text, TFileVersion& version)
{
    // A search that finds no dot hands its npos on to the next one. Adding 1 to npos would wrap to
    // 0 and find the first dot again, so "1.2" would seem to have more dots than it has.
    const size_t first = text.find('.');
    const size_t second = first == std::string::npos ? first : text.find('.', first + 1);
    const size_t third = second == std::string::npos ? second : text.find('.', second + 1);
    TFileVersion parsed;
    // With fewer than three dots nothing is converted and the call succeeds with zeros, so "abc"
    // or "1.2" is no error here.
    if (third != std::string::npos) {
        YB_TRY(VersionNumber(text.substr(0, first), text, parsed.Major));
        YB_TRY(VersionNumber(text.substr(first + 1, second - first - 1), text, parsed.Minor));
        YB_TRY(VersionNumber(text.substr(second + 1, third - second - 1), text, parsed.Release));
        // The last part runs on past any further dot: "1.2.3.4.5" passes "4.5" as the build number
        // instead of dropping the ".5".
        YB_TRY(VersionNumber(text.substr(third + 1, 255), text, parsed.Build));
    }
    // The result is assigned only after all four numbers have converted, so a failure leaves the
    // caller's version as it was.
    version = parsed;
    return TStatus::Success();
}

bool VersionSatisfies(const TFileVersion& found, const TFileVersion& required)
{
    return found.Major == 0 || VersionOrder(found) >= VersionOrder(required);
}

int32_t DescriptionInteger(const std::string& text)
{
    int32_t value = 0;
    // The "0x" form is rewritten to the "$" form that TryParseInteger reads: "0x1F" becomes "$1F"
    // and gives 31. A bare "0x" is too short for this branch.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // A sign between the prefix and the digits is refused, so "0x-5" gives 0.
        if (text[2] != '+' && text[2] != '-' && TryParseInteger("$" + text.substr(2), value))
            return value;
        return 0;
    }
    // A "$" written in the description itself is not accepted: "$1F" gives 0, which leaves "0x" as
    // the one hexadecimal spelling.
    if (!text.empty() && text[0] != '$' && TryParseInteger(text, value))
        return value;
    return 0;
}

bool IsInfPath(const std::string& path)
{
    // The length is tested first because size() - 4 would wrap around for a shorter path.
    return path.size() >= 4 && SameText(path.substr(path.size() - 4), ".inf");
}

TStatus TCompSetupFile::Load(const std::string& entryText, const TPathExpander& expand)
{
    // Only the first comma separates, so a path cannot contain one, while later commas stay in the
    // version text. Without a comma, npos makes substr take the whole text as the path and Version
    // is left alone.
    const size_t comma = entryText.find(',');
    YB_TRY(expand(entryText.substr(0, comma), Path));
    if (comma != std::string::npos)
        Version = entryText.substr(comma + 1, 4096);
    return TStatus::Success();
}

TResult<bool> TCompSetupFile::IsPresent(const TFileProbe& probe)
{
    if (!Evaluated) {
        TFileVersion required;
        if (Version == "0.0.0.0")
            Present = false;
        else if (IsInfPath(Path))
            Present = true;
        else if (!probe.Exists(Path))
            Present = false;
        else if (Version.empty())
            Present = true;
        else if (!ParseVersion(Version, required))
            return TStatus::Failure();
        else
            Present = VersionSatisfies(probe.Version(Path), required);
        // Reached only with a verdict. A version text that does not parse returns earlier with
        // ParseVersion's error still pending, and the next call evaluates the file again.
        Evaluated = true;
    }
    return Present;
}

TStatus TCompSetupComponent::Load(const TProfileText& description, const std::string& sectionName,
                                  const TPathExpander& expand)
{
    // Set before the checks below, whose messages name the component.
    Name = sectionName;
    auto read = [&](const char* key) { return description.ReadString(sectionName, key, std::string()); };
    Description = read("Description");
    WebAddress = read("WebAddress");
    YB_TRY(expand(read("LocalAddress"), LocalAddress));
    const std::string fileCountText = read("FileCount");
    // Checked before the loop below uses the count, so that no more than kMaxFiles entries are
    // created.
    YB_TRY(CheckComponentValue(Name, "FileCount", fileCountText));
    const int32_t fileCount = DescriptionInteger(fileCountText);
    WebSize = DescriptionInteger(read("WebSize"));
    YB_TRY(expand(read("OnDone.Command"), OnDoneCommand));
    OnDoneParam = read("OnDone.Param");
    YB_TRY(expand(read("OnDone.InfFile"), OnDoneInfFile));
    WebSHA256 = read("WebSHA256");
    YB_TRY(CheckComponentValue(Name, "WebSHA256", WebSHA256));
    // Keys count from 1, and a count of zero or less, or one that is no number, loads no files. A
    // counted key that is not set still gets an entry, which CheckComponentFilePaths can then
    // report. Entries are appended to what Files already holds, so Load expects a fresh component.
    for (int32_t i = 1; i <= fileCount; ++i) {
        Files.emplace_back();
        Files.back().Key = "File" + std::to_string(i);
        YB_TRY(Files.back().Load(read(Files.back().Key.c_str()), expand));
    }
    return TStatus::Success();
}

TStatus CheckComponentValue(const std::string& componentName, const std::string& key, const std::string& value)
{
    if (SameText(key, "FileCount")) {
        const int32_t fileCount = DescriptionInteger(value);
        // Only the upper bound is checked; a negative count passes and simply gives no files.
        if (fileCount > TCompSetupComponent::kMaxFiles)
            return Raise(TErrorKind::DescriptionError,
                         "The component \"" + componentName + "\" declares " + std::to_string(fileCount) +
                             " files; at most " + std::to_string(TCompSetupComponent::kMaxFiles) + " are allowed.");
    } else if (SameText(key, "WebSHA256")) {
        if (!value.empty() && !IsSha256Hex(value))
            return Raise(TErrorKind::DescriptionError,
                         "The component \"" + componentName + "\" gives \"" + value +
                             "\" as the SHA-256 of its storage file; it must be 64 hexadecimal digits.");
    }
    return TStatus::Success();
}

TStatus CheckComponentFilePaths(const TCompSetupComponent& component, size_t* failedFile)
{
    for (const TCompSetupFile& file : component.Files) {
        // The index follows from the element's address, as the loop variable refers into the
        // vector's contiguous storage. It is stored before the checks, so that on a failure it
        // names the refused file.
        if (failedFile)
            *failedFile = static_cast<size_t>(&file - component.Files.data());
        // An empty path gets its own message, because the cause is the count or an unset key and
        // not the form of a path.
        if (file.Path.empty())
            return Raise(TErrorKind::DescriptionError, "The component \"" + component.Name + "\" gives no file in \"" +
                                                           file.Key + "\", though its FileCount counts it.");
        const std::string refusal = FilePathRefusal(file.Path);
        if (!refusal.empty())
            return Raise(TErrorKind::DescriptionError, "The component \"" + component.Name + "\" names the file \"" +
                                                           file.Path + "\" (" + file.Key + "), which is refused: " +
                                                           refusal + ".");
    }
    return TStatus::Success();
}

TResult<bool> TCompSetupComponent::FileIsPresent(TCompSetupFile& file, const TFileProbe& probe) const
{
    const TResult<bool> present = file.IsPresent(probe);
    // Errors of other kinds pass through unchanged; only a description error is reworded below.
    if (present || !LastError().Is(TErrorKind::DescriptionError))
        return present;
    // ParseVersion's message starts with the quoted text, so it completes the sentence: with the
    // version "x.1.2.3" is not a version number, and so on.
    const TError error = TakeError();
    return Raise(TErrorKind::DescriptionError, "The component \"" + Name + "\" names the file \"" + file.Path +
                                                   "\" with the version " + error.Message + ".");
}

TResult<bool> TCompSetupComponent::NeedsSetup(const TFileProbe& probe)
{
    if (!Evaluated) {
        for (TCompSetupFile& file : Files) {
            Evaluated = true;
            const TResult<bool> present = FileIsPresent(file, probe);
            YB_TRY(present);
            // The flag is overwritten for each file, so it ends true at the first missing file and
            // false when the walk passes them all. A component without files keeps the initial
            // false.
            SetupNeeded = !*present;
            if (SetupNeeded)
                break;
        }
    }
    return SetupNeeded;
}

TResult<bool> AnyNeedsSetup(const TComponentList& components, const TFileProbe& probe)
{
    for (const auto& component : components) {
        const TResult<bool> needed = component->NeedsSetup(probe);
        // A failure ends the walk just as a needed setup does. Components after that point have
        // not been asked, so their SetupNeeded may still hold its initial false.
        if (!needed || *needed)
            return needed;
    }
    return false;
}

TStatus LoadComponentList(const std::string& descriptionText, const TStringList& names, const TPathExpander& expand,
                          TComponentList& components)
{
    const TProfileText description(descriptionText);
    // Built aside and moved over at the end, so a failure in any section leaves the caller's list
    // unchanged.
    TComponentList loaded;
    for (const std::string& name : names) {
        loaded.push_back(std::make_unique<TCompSetupComponent>());
        YB_TRY(loaded.back()->Load(description, name, expand));
    }
    components = std::move(loaded);
    return TStatus::Success();
}

namespace {

// A machine on which every file exists: the check of a file then reaches its version text,
// as it does on a machine that has the file.
class TEveryFileExists : public TFileProbe {
public:
    bool Exists(const std::string&) const override { return true; }
    TFileVersion Version(const std::string&) const override { return TFileVersion(); }
};

}  // namespace

TStatus CheckComponentDescription(const std::string& descriptionText, const TStringList& names,
                                  TDescriptionFault& fault)
{
    const TProfileText description(descriptionText);
    // Leaves paths as written, so that messages quote what the description's author typed.
    const auto unchanged = [](const std::string& path, std::string& expanded) {
        expanded = path;
        return TStatus::Success();
    };
    // A macro at the start of a path stands for a full folder once the setup expands it.
    const auto standIn = [](const std::string& path, std::string& expanded) {
        // For example, "<Name>\x.dll" becomes "C:\Name\x.dll", which has the form of a full path.
        // A "<" without a closing ">" leaves the path as it is, and the path rules then judge it
        // so.
        const size_t close = path.find('>');
        expanded = path.compare(0, 1, "<") == 0 && close != std::string::npos
                       ? "C:\\" + path.substr(1, close - 1) + path.substr(close + 1)
                       : path;
        return TStatus::Success();
    };
    const TEveryFileExists probe;
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& name = names[i];
        // The fault is filled in before each check, because YB_TRY returns at once and the caller
        // then reads whatever was set last.
        fault = TDescriptionFault();
        fault.component = static_cast<size_t>(i);
        // Load makes these checks too, but it cannot tell the key or its line, so they run here
        // first.
        for (const char* key : {"FileCount", "WebSHA256"}) {
            fault.key = key;
            fault.line = description.KeyLine(name, key);
            YB_TRY(CheckComponentValue(name, key, description.ReadString(name, key, std::string())));
        }
        fault.key.clear();
        fault.line = -1;
        TCompSetupComponent component;
        YB_TRY(component.Load(description, name, unchanged));
        const std::string refusal = DownloadNameRefusal(name, component.WebAddress);
        if (!refusal.empty())
            return Raise(TErrorKind::DescriptionError, "The component \"" + name +
                                                           "\" cannot be downloaded: its name is not a plain file "
                                                           "name (" + refusal + ").");
        // The index counts from 0 and the keys from 1: Files[0] belongs to "File1".
        for (size_t file = 0; file < component.Files.size(); ++file) {
            fault.key = "File" + std::to_string(file + 1);
            fault.line = description.KeyLine(name, fault.key);
            YB_TRY(component.FileIsPresent(component.Files[file], probe));
        }
        // The section is loaded a second time because the path rules want full paths, while the
        // first copy keeps the paths as written. Both come from the same section, so one index
        // fits both Files lists.
        TCompSetupComponent expanded;
        YB_TRY(expanded.Load(description, name, standIn));
        size_t file = 0;
        if (!CheckComponentFilePaths(expanded, &file)) {
            // Told with the path as written; an unset key is the component's fault.
            const TError error = TakeError();
            fault.key = expanded.Files[file].Key;
            fault.line = description.KeyLine(name, fault.key);
            if (fault.line < 0)
                fault.key.clear();
            // The quotes are part of the search text, so only the whole quoted path is exchanged
            // and not a part of some longer text.
            return Raise(TErrorKind::DescriptionError,
                         ReplaceAll(error.Message, "\"" + expanded.Files[file].Path + "\"",
                                    "\"" + component.Files[file].Path + "\""));
        }
    }
    fault = TDescriptionFault();
    return TStatus::Success();
}

namespace {

// The length of the scheme and "://" that start an http or https address; 0 otherwise.
size_t WebSchemeLength(const std::string& address)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::char_traits<char>::length(scheme);
        if (address.size() > length && SameText(address.substr(0, length), scheme))
            return length;
    }
    return 0;
}

}  // namespace

std::string RedirectTarget(const std::string& current, const std::string& location, std::string& refusal)
{
    refusal.clear();
    const size_t currentScheme = WebSchemeLength(current);
    // The order of the tests counts: a full web address returns before the colon test, which would
    // refuse it. A colon ahead of any "/", "?" or "#" marks another scheme, so "file:x" is
    // refused, while "get?u=a:b" is relative because its "?" comes first. An address without a
    // colon never passes for a scheme, as npos is not less than any position.
    if (location.empty())
        refusal = "the redirection names no address";
    else if (location.find('\\') != std::string::npos)
        refusal = "the redirection names \"" + location + "\", a Windows path, not an http or https address";
    else if (WebSchemeLength(location) > 0)
        return location;
    else if (location.find_first_of(":/?#") != std::string::npos &&
             location.find(':') < location.find_first_of("/?#"))
        refusal = "the redirection names \"" + location + "\", which is not an http or https address";
    else if (currentScheme == 0)
        refusal = "the redirection is relative to \"" + current + "\", which is not an http or https address";
    if (!refusal.empty())
        return std::string();
    if (location.compare(0, 2, "//") == 0)
        return current.substr(0, currentScheme - 2) + location;
    // The host ends at the first "/", "?" or "#" after the scheme. Since npos is the largest
    // value, min picks whichever was found, and npos makes substr take the whole address.
    const size_t pathStart = std::min(current.find('/', currentScheme), current.find_first_of("?#", currentScheme));
    const std::string origin = current.substr(0, pathStart);
    if (location[0] == '/')
        return origin + location;
    const std::string path = pathStart == std::string::npos ? std::string() : current.substr(pathStart);
    const std::string base = path.substr(0, path.find_first_of("?#"));
    const size_t slash = base.rfind('/');
    return origin + (slash == std::string::npos ? std::string("/") : base.substr(0, slash + 1)) + location;
}

bool FindStorageMember(TStgHandle storage, const std::string& fileName, int32_t& id)
{
    TStgSearchTemplate searchTemplate;
    searchTemplate.Name = fileName.substr(0, 64);
    searchTemplate.Mask = saComponentFile;
    TStgSearchRecord record;
    const bool found = StgFindFirst(storage, &searchTemplate, record) == stgOK;
    // The caller's id is written only on a match. The search is closed either way.
    if (found)
        id = record.ID;
    StgFindClose(storage, record);
    return found;
}

namespace {

// The extension of the last step of an address's path, without its query or fragment.
std::string AddressExtension(const std::string& webAddress)
{
    std::string path = webAddress.substr(0, webAddress.find_first_of("?#"));
    const size_t scheme = path.find("://");
    // Scheme and host are dropped, so that a dot in a bare host name is not taken for the start of
    // an extension.
    if (scheme != std::string::npos) {
        const size_t pathStart = path.find('/', scheme + 3);
        path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    }
    const size_t slash = path.find_last_of("/\\");
    const std::string step = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = step.rfind('.');
    // The length counts the dot, so at most 15 characters may follow it. A name that ends in a dot
    // has no extension.
    if (dot == std::string::npos || dot + 1 == step.size() || step.size() - dot > 16)
        return std::string();
    // One unsuitable character drops the whole extension instead of being cut out: ".p%20" gives
    // none.
    for (size_t i = dot + 1; i < step.size(); ++i) {
        const char c = step[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return std::string();
    }
    return step.substr(dot);
}

}  // namespace

std::string DownloadFileName(const std::string& componentName, const std::string& webAddress)
{
    if (!DownloadNameRefusal(componentName, webAddress).empty())
        return std::string();
    return componentName + AddressExtension(webAddress);
}

std::string DownloadNameRefusal(const std::string& componentName, const std::string& webAddress)
{
    // The file systems Windows writes to take at most this many characters in one name.
    const size_t kLongestFileName = 255;
    const std::string refusal = EntryNameRefusal(componentName);
    if (!refusal.empty())
        return refusal;
    if (componentName.find_first_of("\\/") != std::string::npos)
        return "it names a folder";
    // The limit applies to the name with its extension: 252 characters and ".php" make 256 and are
    // refused, while the same name without an extension passes.
    const size_t length = componentName.size() + AddressExtension(webAddress).size();
    if (length > kLongestFileName)
        return "the downloaded file's name would be " + std::to_string(length) +
               " characters long; a file name has at most " + std::to_string(kLongestFileName);
    return std::string();
}

TResult<bool> StorageFileMatches(const std::string& path, const std::string& sha256Hex)
{
    // Returns before the file is opened, so without a hash even a file that cannot be read counts
    // as matching.
    if (sha256Hex.empty())
        return true;
    TSha256 hash;
    // Each block is added as it is read, and Finish runs only after a complete read; a read error
    // returns before any comparison.
    YB_TRY(ReadFileBlocks(path, [&hash](const char* data, size_t size) { hash.Update(data, size); }));
    return SameText(DigestHex(hash.Finish()), sha256Hex);
}
