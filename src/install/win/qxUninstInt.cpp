/*
 * Writes down what a setup run created and registers the product for removal. SaveUninstallInfo
 * drives it: it settles the file's encoding, puts the file and folder lists into any existing
 * text, adds the remaining entries through TIniFile, flushes, hashes the finished file and has
 * RegisterUninstall store that hash in the registry. A change to the file after hashing would make
 * the two disagree. FindUninstallCommand reads such a registration back for a product installed
 * earlier.
 */
#include "install/win/qxUninstInt.h"

#include <memory>
#include <utility>

#include "crypto/Sha256.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// The message names HKEY_LOCAL_MACHINE, so callers set that root on registry first.
TStatus OpenOrCreateKey(TRegistryEx& registry, const std::string& key)
{
    if (!registry.OpenKey(key, true))
        return RaiseLastOSError("Cannot open or create the key \"HKEY_LOCAL_MACHINE\\" + key + "\"");
    return TStatus::Success();
}

TStatus FileSha256Hex(const std::string& path, std::string& hex)
{
    TFileStream file;
    // Other processes are kept from writing while the hash is computed, so it describes one state
    // of the file.
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    if (!StreamSha256Hex(file, hex))
        return AddContext("Cannot read the uninstall information file \"" + path + "\"");
    return TStatus::Success();
}

const char kUtf16Mark[] = "\xFF\xFE";

// An information file's text as the program keeps it, and whether the file is UTF-16 after
// its byte-order mark; a missing or unreadable file counts as empty.
std::string ReadInfoText(const std::string& path, bool& unicode)
{
    std::string bytes;
    unicode = false;
    if (!ReadFileText(path, bytes)) {
        DiscardError();
        return std::string();
    }
    // A file shorter than two bytes compares unequal and is read as code page text.
    unicode = bytes.compare(0, 2, kUtf16Mark) == 0;
    return unicode ? Utf16LeToUtf8(bytes.substr(2)) : FromCodePage(bytes);
}

// The text in the ANSI code page, as information files always were, or where unicode in
// UTF-16 after a byte-order mark: the profile functions then go on writing UTF-16, and the
// uninstaller reads both.
TStatus WriteInfoText(const std::string& path, const std::string& text, bool unicode)
{
    std::string bytes;
    if (!unicode) {
        ToCodePage(text, bytes);
        return WriteFileText(path, bytes);
    }
    const TWideText wide(text);
    // The length is passed explicitly because UTF-16 text holds zero bytes: "A" is 41 00 and would
    // otherwise end after one byte.
    bytes.assign(reinterpret_cast<const char*>(wide.Get()), static_cast<size_t>(wide.Length()) * sizeof(wchar_t));
    return WriteFileText(path, kUtf16Mark + bytes);
}

bool CodePageHolds(const std::string& text)
{
    std::string bytes;
    return ToCodePage(text, bytes);
}

bool CodePageHoldsAll(const TStringList& list)
{
    for (const std::string& text : list)
        if (!CodePageHolds(text))
            return false;
    return true;
}

}  // namespace

TStatus TUninstallINF::RegisterUninstall(const std::string& infoPath, const std::string& infoHash)
{
    if (ProductTitle.empty())
        return TStatus::Success();
    const std::string key = kUninstallKeyPrefix + ProductTitle;
    // Set before the first write, because Unregister does nothing while it is empty and could not
    // undo a registration that fails half-way.
    RegisteredKey = "HKEY_LOCAL_MACHINE\\" + key;
    std::string uninstaller;
    YB_TRY(ExpandMacros(kUninstallerPath, uninstaller));
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    YB_TRY(OpenOrCreateKey(registry, key));
    YB_TRY(registry.WriteString("DisplayName", ProductTitle));
    YB_TRY(registry.WriteString("UninstallString", UninstallCommandText(uninstaller, infoPath)));
    YB_TRY(registry.WriteString("SilentUninstall", SilentUninstallCommandText(uninstaller, infoPath)));
    YB_TRY(registry.WriteString(kInfoFileHashValue, infoHash));
    registry.CloseKey();
    YB_TRY(OpenOrCreateKey(registry, kUninstallIconsKey));
    if (!IconText.empty())
        YB_TRY(registry.WriteString(ProductTitle, IconText));
    registry.CloseKey();
    return TStatus::Success();
}

void TUninstallINF::Unregister()
{
    // RegisteredKey only tells that there is something to remove; the key and icon names are built
    // from ProductTitle, which must not have changed since the registration.
    if (RegisteredKey.empty())
        return;
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.DeleteKey(kUninstallKeyPrefix + ProductTitle);
    if (registry.OpenKey(kUninstallIconsKey, false) && registry.ValueExists(ProductTitle))
        registry.DeleteValue(ProductTitle);
    RegisteredKey.clear();
}

TStatus TUninstallINF::SaveUninstallInfo(const std::string& infoPath)
{
    // The file names its registration before the registration exists: it is written last.
    if (!ProductTitle.empty())
        RegisteredKey = "HKEY_LOCAL_MACHINE\\" + std::string(kUninstallKeyPrefix) + ProductTitle;
    bool unicode = false;
    std::string text = ReadInfoText(infoPath, unicode);
    // One text that the code page cannot hold switches the whole file to UTF-16. This is settled
    // before the first write, because the profile functions keep the encoding they find. A file
    // that is already UTF-16 stays so.
    unicode = unicode || !CodePageHoldsAll(FileList) || !CodePageHoldsAll(FolderList) ||
              !CodePageHoldsAll(KeyList) || !CodePageHoldsAll(ValueList) || !CodePageHolds(ProductTitle) ||
              !CodePageHolds(AfterUninstallCmd) || !CodePageHolds(AfterUninstallArgs);
    // An empty list leaves that section of an existing file as it is.
    if (!FileList.Empty())
        text = ReplaceIniSection(text, "Files", FileList);
    if (!FolderList.Empty())
        text = ReplaceIniSection(text, "Folders", FolderList);
    YB_TRY(WriteInfoText(infoPath, text, unicode));
    auto ini = std::make_unique<TIniFile>(infoPath);
    YB_TRY(ini->WriteString("General", "ProgramName", ProductTitle));
    YB_TRY(ini->WriteString("General", "AfterUninstall", AfterUninstallCmd));
    YB_TRY(ini->WriteString("General", "AfterUninstallParamString", AfterUninstallArgs));
    for (const TIniEntry& entry : RegistrySectionEntries(KeyList, ValueList))
        YB_TRY(ini->WriteString("Registry", entry.first, entry.second));
    // Without a registration there is nothing to remove; an empty name would make a line "=*".
    if (!RegisteredKey.empty())
        YB_TRY(ini->WriteString("UninstallKey", RegisteredKey, "*"));
    // The profile functions may still hold lines in memory; without the flush the hash could miss
    // them.
    FlushIniFile(std::move(ini));
    std::string hash;
    YB_TRY(FileSha256Hex(infoPath, hash));
    if (RegisterUninstall(infoPath, hash))
        return TStatus::Success();
    // Taken out first, since the registry calls in Unregister could replace the pending error.
    const TError failure = TakeError();
    Unregister();
    return Raise(failure);
}

TStatus TUninstallINF::FindUninstallCommand(const std::string& productName, std::string& command) const
{
    // Success with an empty command means that none was found; only a value that exists but cannot
    // be read is a failure.
    command.clear();
    if (productName.empty())
        return TStatus::Success();
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Reading needs no write access: a user without rights under HKEY_LOCAL_MACHINE still
    // finds the earlier product.
    if (!registry.OpenKeyReadOnly(kUninstallKeyPrefix + productName))
        return TStatus::Success();
    if (registry.ValueExists("SilentUninstall"))
        return registry.ReadString("SilentUninstall", command);
    if (registry.ValueExists("UninstallString"))
        return registry.ReadString("UninstallString", command);
    return TStatus::Success();
}
