#include "components/CompSetup.h"

#include "crypto/Sha256.h"
#include "install/qxINFFiles.h"
#include "install/qxUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "setup/ybStrings.h"
#include "storage/qxStgImp.h"

namespace {

// A version part as a signed decimal number; leading blanks are allowed, as the old
// conversion allowed them.
uint16_t VersionNumber(const std::string& part, const std::string& text)
{
    size_t start = part.find_first_not_of(" \t");
    const std::string digits = start == std::string::npos ? std::string() : part.substr(start);
    int32_t value = 0;
    const bool decimal = !digits.empty() && digits[0] != '$';
    if (!decimal || !TryParseInteger(digits, value))
        throw EDescriptionError("\"" + text + "\" is not a version number (major.minor.release.build)");
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

// The four numbers of a version as one value, major in the highest bits.
uint64_t VersionOrder(const TFileVersion& version)
{
    return static_cast<uint64_t>(version.Major) << 48 | static_cast<uint64_t>(version.Minor) << 32 |
           static_cast<uint64_t>(version.Release) << 16 | version.Build;
}

}  // namespace

TFileVersion ParseVersion(const std::string& text)
{
    const size_t first = text.find('.');
    const size_t second = first == std::string::npos ? first : text.find('.', first + 1);
    const size_t third = second == std::string::npos ? second : text.find('.', second + 1);
    TFileVersion version;
    if (third == std::string::npos)
        return version;
    version.Major = VersionNumber(text.substr(0, first), text);
    version.Minor = VersionNumber(text.substr(first + 1, second - first - 1), text);
    version.Release = VersionNumber(text.substr(second + 1, third - second - 1), text);
    version.Build = VersionNumber(text.substr(third + 1, 255), text);
    return version;
}

bool VersionSatisfies(const TFileVersion& found, const TFileVersion& required)
{
    return found.Major == 0 || VersionOrder(found) >= VersionOrder(required);
}

int32_t DescriptionInteger(const std::string& text)
{
    int32_t value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text[2] != '+' && text[2] != '-' && TryParseInteger("$" + text.substr(2), value))
            return value;
        return 0;
    }
    if (!text.empty() && text[0] != '$' && TryParseInteger(text, value))
        return value;
    return 0;
}

bool IsInfPath(const std::string& path)
{
    return path.size() >= 4 && SameText(path.substr(path.size() - 4), ".inf");
}

TCompSetupFile::TCompSetupFile(const std::string& entryText, const TPathExpander& expand)
{
    const size_t comma = entryText.find(',');
    Path = expand(entryText.substr(0, comma));
    if (comma != std::string::npos)
        Version = entryText.substr(comma + 1, 4096);
}

bool TCompSetupFile::IsPresent(const TFileProbe& probe)
{
    if (Evaluated)
        return Present;
    if (Version == "0.0.0.0")
        Present = false;
    else if (IsInfPath(Path))
        Present = true;
    else if (!probe.Exists(Path))
        Present = false;
    else if (Version.empty())
        Present = true;
    else
        Present = VersionSatisfies(probe.Version(Path), ParseVersion(Version));
    Evaluated = true;
    return Present;
}

TCompSetupComponent::TCompSetupComponent(const TProfileText& description, const std::string& sectionName,
                                         const TPathExpander& expand)
    : Name(sectionName)
{
    auto read = [&](const char* key) { return description.ReadString(sectionName, key, std::string()); };
    Description = read("Description");
    WebAddress = read("WebAddress");
    LocalAddress = expand(read("LocalAddress"));
    const int32_t fileCount = DescriptionInteger(read("FileCount"));
    if (fileCount > kMaxFiles)
        throw EDescriptionError("The component \"" + Name + "\" declares " + std::to_string(fileCount) +
                                " files; at most " + std::to_string(kMaxFiles) + " are allowed.");
    WebSize = DescriptionInteger(read("WebSize"));
    OnDoneCommand = expand(read("OnDone.Command"));
    OnDoneParam = read("OnDone.Param");
    OnDoneInfFile = expand(read("OnDone.InfFile"));
    WebSHA256 = read("WebSHA256");
    if (!WebSHA256.empty() && !IsSha256Hex(WebSHA256))
        throw EDescriptionError("The component \"" + Name + "\" gives \"" + WebSHA256 +
                                "\" as the SHA-256 of its storage file; it must be 64 hexadecimal digits.");
    for (int32_t i = 1; i <= fileCount; ++i)
        Files.emplace_back(read(("File" + std::to_string(i)).c_str()), expand);
}

bool TCompSetupComponent::FileIsPresent(TCompSetupFile& file, const TFileProbe& probe) const
{
    try {
        return file.IsPresent(probe);
    } catch (const EDescriptionError& error) {
        throw EDescriptionError("The component \"" + Name + "\" names the file \"" + file.Path + "\" with the version " +
                            error.Message() + ".");
    }
}

bool TCompSetupComponent::NeedsSetup(const TFileProbe& probe)
{
    if (Evaluated)
        return SetupNeeded;
    for (TCompSetupFile& file : Files) {
        Evaluated = true;
        SetupNeeded = !FileIsPresent(file, probe);
        if (SetupNeeded)
            break;
    }
    return SetupNeeded;
}

TComponentList LoadComponentList(const std::string& descriptionText, const TStringList& names,
                                 const TPathExpander& expand)
{
    const TProfileText description(descriptionText);
    TComponentList components;
    for (const std::string& name : names)
        components.push_back(std::make_unique<TCompSetupComponent>(description, name, expand));
    return components;
}

bool FindStorageMember(TStgHandle storage, const std::string& fileName, int32_t& id)
{
    TStgSearchTemplate searchTemplate;
    searchTemplate.Name = fileName.substr(0, 64);
    searchTemplate.Mask = saComponentFile;
    TStgSearchRecord record;
    const bool found = StgFindFirst(storage, &searchTemplate, record) == stgOK;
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
    if (scheme != std::string::npos) {
        const size_t pathStart = path.find('/', scheme + 3);
        path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    }
    const size_t slash = path.find_last_of("/\\");
    const std::string step = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = step.rfind('.');
    if (dot == std::string::npos || dot + 1 == step.size() || step.size() - dot > 16)
        return std::string();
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
    if (componentName.find_first_of("\\/:") != std::string::npos || !EntryNameRefusal(componentName).empty())
        return std::string();
    return componentName + AddressExtension(webAddress);
}

bool StorageFileMatches(const std::string& path, const std::string& sha256Hex)
{
    if (sha256Hex.empty())
        return true;
    TFileStream file(path, TFileMode::OpenRead, TFileShare::DenyWrite);
    TSha256 hash;
    char buffer[16384];
    for (;;) {
        const int32_t got = file.Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        hash.Update(buffer, static_cast<size_t>(got));
    }
    return SameText(DigestHex(hash.Finish()), sha256Hex);
}
