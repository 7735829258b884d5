/*
 * Applies a setup INF file section by section: registry lines first, then shell links, ActiveX
 * servers, file attributes and deletions. Trouble is reported in two ways: a failed TResult or
 * TStatus carries an error, while a non-empty string is a successful result that says why
 * processing stopped. Either one ends the run, and what earlier lines changed stays in place. When
 * UninstallInfo is set, marked registry lines and created links are recorded in it while they are
 * applied.
 */
#include "install/win/qxINFFiles.h"

#include <shlobj.h>

#include <utility>
#include <vector>

#include "install/win/ShLinks.h"
#include "install/win/qxWinUtils.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/Handles.h"
#include "rtl/win/WideText.h"

namespace {

// The section name doubles as the root name in error messages and uninstall records, so it must
// stay the real name of the root beside it.
const struct {
    const char* section;
    HKEY root;
} kRegistrySections[] = {
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

const struct {
    const char* section;
    int folderId;
} kLinkSections[] = {
    {"ShellLinks.Desktop", CSIDL_DESKTOP},
    {"ShellLinks.StartMenu", CSIDL_STARTMENU},
    {"ShellLinks.Programs", CSIDL_PROGRAMS},
    {"ShellLinks.SendTo", CSIDL_SENDTO},
};

using TNameValue = std::pair<std::string, std::string>;

// The key names of a section in file order, once each. Taken from the section's lines so
// that a line without "=" (a file to delete, a server to register) counts on every system:
// some profile implementations leave such lines out of their list of key names.
TStringList ReadSectionNames(const TIniFile& inf, const std::string& section)
{
    TStringList lines, names;
    inf.ReadSectionValues(section, lines);
    for (const std::string& line : lines) {
        std::string name = SectionLineName(line);
        if (!name.empty() && names.IndexOf(name) < 0)
            names.Add(std::move(name));
    }
    return names;
}

// The name=value lines of a section in file order; a line with an empty value is left out.
std::vector<TNameValue> ReadSectionPairs(const TIniFile& inf, const std::string& section)
{
    std::vector<TNameValue> pairs;
    for (const std::string& name : ReadSectionNames(inf, section)) {
        std::string value = inf.ReadString(section, name, "");
        if (!value.empty())
            pairs.emplace_back(name, std::move(value));
    }
    return pairs;
}

// The value of a registry line, decoded by its type.
struct TRegistryData {
    std::vector<uint8_t> bytes;
    int32_t number = 0;
    std::string text;
};

// Decodes before anything is created, so that a line with bad data leaves no key behind.
// Fails with the integer error; declines binary data above the size limit.
TStatus DecodeRegistryData(const TRegistryLine& line, TRegistryData& data)
{
    switch (line.Type) {
    case TRegistryDataType::Binary: return ParseBinaryData(line.Data, data.bytes);
    case TRegistryDataType::Integer: return ParseIntegerData(line.Data, data.number);
    case TRegistryDataType::String: return ExpandMacros(line.Data, data.text);
    }
    return TStatus::Declined();
}

TStatus WriteRegistryData(TRegistryEx& registry, const TRegistryLine& line, const TRegistryData& data)
{
    if (line.Type == TRegistryDataType::Binary)
        return registry.WriteBinaryData(line.ValueName, data.bytes.data(), data.bytes.size());
    if (line.Type == TRegistryDataType::Integer)
        return registry.WriteInteger(line.ValueName, data.number);
    return registry.WriteString(line.ValueName, data.text);
}

}  // namespace

// Only S_OK counts: a server that answers S_FALSE is reported as not registered. The module handle
// lives to the end of the function, so the library stays loaded while its entry runs.
bool RegisterServer(const std::string& path, bool doRegister)
{
    using TServerEntry = HRESULT(STDAPICALLTYPE*)();
    TModuleHandle library(LoadLibraryW(Wide(path)));
    if (!library)
        return false;
    const auto entry = reinterpret_cast<TServerEntry>(reinterpret_cast<void*>(
        GetProcAddress(library.Get(), doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    return entry && entry() == S_OK;
}

TResult<std::string> TSetupInfFile::ProcessInfFile(const std::string& path)
{
    const TIniFile inf(path);
    TResult<std::string> stop = ApplySections(inf);
    // Only a real error gets the file name added; a reason for stopping passes through unchanged.
    if (!stop)
        return AddContext("Cannot apply the setup INF file \"" + path + "\"");
    return stop;
}

// A failure, or a section that stopped: either ends the file.
#define YB_TRY_SECTION(step)                                      \
    do {                                                          \
        TResult<std::string> yb_section_stop_ = (step);           \
        if (!yb_section_stop_ || !yb_section_stop_->empty())      \
            return yb_section_stop_;                              \
    } while (false)

// Deletion comes last, so a server can be unregistered before the same INF file deletes it. The
// last two steps have no reason string to give, only success or an error, hence the plain YB_TRY.
TResult<std::string> TSetupInfFile::ApplySections(const TIniFile& inf)
{
    for (const auto& section : kRegistrySections)
        YB_TRY_SECTION(ApplyRegistrySection(inf, section.section, section.root));
    for (const auto& section : kLinkSections)
        YB_TRY_SECTION(ApplyLinkSection(inf, section.section, section.folderId));
    YB_TRY_SECTION(ApplyActiveXSection(inf));
    YB_TRY(ApplyAttributeSection(inf));
    YB_TRY(ApplyDeleteSection(inf));
    return std::string();
}

#undef YB_TRY_SECTION

TResult<std::string> TSetupInfFile::ApplyRegistrySection(const TIniFile& inf, const std::string& section, HKEY root)
{
    for (const TNameValue& pair : ReadSectionPairs(inf, section)) {
        // The parser takes a whole line, so the name and value split by the INI reader are joined
        // again: "A" and "B" give "A=B".
        const std::string text = pair.first + "=" + pair.second;
        const std::string where = "the line \"" + text + "\" of [" + section + "]";
        TRegistryLine line;
        if (!ParseRegistryLine(text, line))
            return where + " is not a registry line (a marker or a \"<<\" is not closed)";
        const TStatus applied = ApplyRegistryLine(line, section, root);
        if (applied.Failed())
            return AddContext(where);
        if (applied.WasDeclined())
            return where + " holds more than 2048 bytes of binary data";
    }
    return std::string();
}

// The delete markers return early, report success whatever the delete did, and record nothing for
// uninstall. For a write the order is fixed: decode, record, create, write. Recording has to
// precede OpenKey, because that call creates the missing keys and RecordMissingKeys would then
// find none.
TStatus TSetupInfFile::ApplyRegistryLine(const TRegistryLine& line, const std::string& rootName, HKEY root)
{
    TRegistryEx registry;
    registry.SetRootKey(root);
    if (line.Marker == TRegistryMarker::DeleteKey) {
        if (registry.KeyExists(line.KeyPath))
            registry.DeleteKey(line.KeyPath);
        return TStatus::Success();
    }
    if (line.Marker == TRegistryMarker::DeleteValue) {
        // Opened without the create flag, so removing a value does not leave a new empty key
        // behind.
        if (registry.KeyExists(line.KeyPath) && registry.OpenKey(line.KeyPath, false) &&
            registry.ValueExists(line.ValueName))
            registry.DeleteValue(line.ValueName);
        return TStatus::Success();
    }
    TRegistryData data;
    YB_TRY(DecodeRegistryData(line, data));
    if (UninstallInfo && line.Marker == TRegistryMarker::UninstallKey)
        RecordMissingKeys(UninstallInfo->KeyList, rootName, root, line.KeyPath);
    if (UninstallInfo && line.Marker == TRegistryMarker::UninstallValue)
        UninstallInfo->ValueList.Add(rootName + "\\" + line.KeyPath + "=" + line.ValueName);
    if (!registry.OpenKey(line.KeyPath, true))
        return RaiseLastOSError("Cannot open or create the key \"" + rootName + "\\" + line.KeyPath + "\"");
    return WriteRegistryData(registry, line, data);
}

// Walks from key up towards the root and stops at the first key that exists, since its parents
// must exist too. With only "Software" present, "Software\A\B" adds the root name plus
// "Software\A\B" and then "Software\A". A key without a backslash leaves an empty path, which also
// ends the loop.
void RecordMissingKeys(TStringList& keys, const std::string& rootName, HKEY root, const std::string& key)
{
    TRegistryEx registry;
    registry.SetRootKey(root);
    std::string path = key;
    while (!path.empty() && !registry.KeyExists(path)) {
        keys.Add(rootName + "\\" + path);
        const size_t backslash = path.rfind('\\');
        path = backslash == std::string::npos ? std::string() : path.substr(0, backslash);
    }
}

TResult<std::string> TSetupInfFile::ApplyLinkSection(const TIniFile& inf, const std::string& section, int folderId)
{
    for (const TNameValue& pair : ReadSectionPairs(inf, section)) {
        const TStatus made = CreateLinkFromEntry(folderId, pair.first, pair.second);
        if (made.Failed())
            return made;
        // A declined link carries no cause, so the name is tested again to choose the message; a
        // good name with a value that does not parse gives "cannot be made".
        if (made.WasDeclined())
            return "the link \"" + pair.first + "=" + pair.second + "\" of [" + section + "] " +
                   (IsLinkNameInsideFolder(pair.first) ? "cannot be made" : "leaves its shell folder");
    }
    return std::string();
}

TStatus TSetupInfFile::CreateLinkFromEntry(int folderId, const std::string& name, const std::string& value)
{
    // The link name comes from the package: it must not leave its shell folder.
    TLinkLine parts;
    if (!IsLinkNameInsideFolder(name) || !ParseLinkValue(value, parts))
        return TStatus::Declined();
    // Working folder, comment, icon index and hot key keep their defaults. Macros are expanded in
    // the target and the icon path, while the arguments go into the link as parsed.
    TShellLinkInfo info;
    YB_TRY(ExpandMacros(parts.Target, info.Target));
    info.Arguments = parts.Arguments;
    YB_TRY(ExpandMacros(parts.IconPath, info.IconPath));
    const std::string fileName = LinkFileName(name);
    if (!UninstallInfo)
        return CreateShellLink(fileName, std::string(), folderId, info) ? TStatus::Success() : TStatus::Declined();
    std::string linkPath;
    // Folders are recorded as they are made, even when the link then fails; the link itself is
    // recorded only after it has been saved.
    if (!CreateShellLink(fileName, std::string(), folderId, info, linkPath, &UninstallInfo->FolderList))
        return TStatus::Declined();
    UninstallInfo->FileList.Add(linkPath);
    return TStatus::Success();
}

TResult<std::string> TSetupInfFile::ApplyActiveXSection(const TIniFile& inf)
{
    const std::string section = "Register ActiveX";
    // The line's name is the server's path, and its value selects registering or unregistering
    // through RegisterFlag.
    for (const std::string& name : ReadSectionNames(inf, section)) {
        std::string path;
        YB_TRY(ExpandMacros(name, path));
        if (!RegisterServer(path, RegisterFlag(inf.ReadString(section, name, ""))))
            return "the ActiveX server \"" + path + "\" of [" + section + "] does not load or does not register";
    }
    return std::string();
}

TStatus TSetupInfFile::ApplyAttributeSection(const TIniFile& inf)
{
    const std::string section = "File Attributes";
    for (const std::string& name : ReadSectionNames(inf, section)) {
        std::string path;
        YB_TRY(ExpandMacros(name, path));
        const TWideText widePath(path);
        const DWORD current = GetFileAttributesW(widePath);
        // A file that is not there, or whose attributes cannot be read, is passed over without an
        // error.
        if (current == INVALID_FILE_ATTRIBUTES)
            continue;
        // These bits are added to the present ones: a file with 0x20 that gets 0x01 ends with
        // 0x21.
        const DWORD added = AttributeBits(inf.ReadString(section, name, ""));
        if (added == 0)
            continue;
        // "Normal" stands only for a file without other attributes.
        if (!SetFileAttributesW(widePath, (current & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | added))
            return RaiseLastOSError("Cannot set the attributes of \"" + path + "\"");
    }
    return TStatus::Success();
}

TStatus TSetupInfFile::ApplyDeleteSection(const TIniFile& inf)
{
    for (const std::string& name : ReadSectionNames(inf, "Delete Files")) {
        std::string path;
        YB_TRY(ExpandMacros(name, path));
        // The result is not looked at: a missing or locked file does not stop the remaining
        // deletions.
        DeleteFileW(Wide(path));
    }
    return TStatus::Success();
}
