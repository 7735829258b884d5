#include "install/win/qxUninstInt.h"

#include <memory>
#include <utility>

#include "crypto/Sha256.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/win/OSError.h"

namespace {

TStatus OpenOrCreateKey(TRegistryEx& registry, const std::string& key)
{
    if (!registry.OpenKey(key, true))
        return RaiseLastOSError("Cannot open or create the key \"HKEY_LOCAL_MACHINE\\" + key + "\"");
    return TStatus::Success();
}

TStatus FileSha256Hex(const std::string& path, std::string& hex)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    if (!StreamSha256Hex(file, hex))
        return AddContext("Cannot read the uninstall information file \"" + path + "\"");
    return TStatus::Success();
}

}  // namespace

TStatus TUninstallINF::RegisterUninstall(const std::string& infoPath, const std::string& infoHash)
{
    if (ProductTitle.empty())
        return TStatus::Success();
    const std::string key = kUninstallKeyPrefix + ProductTitle;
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
    if (!FileList.Empty())
        YB_TRY(RewriteIniSection(infoPath, "Files", FileList));
    if (!FolderList.Empty())
        YB_TRY(RewriteIniSection(infoPath, "Folders", FolderList));
    auto ini = std::make_unique<TIniFile>(infoPath);
    YB_TRY(ini->WriteString("General", "ProgramName", ProductTitle));
    YB_TRY(ini->WriteString("General", "AfterUninstall", AfterUninstallCmd));
    YB_TRY(ini->WriteString("General", "AfterUninstallParamString", AfterUninstallArgs));
    for (const TIniEntry& entry : RegistrySectionEntries(KeyList, ValueList))
        YB_TRY(ini->WriteString("Registry", entry.first, entry.second));
    // Without a registration there is nothing to remove; an empty name would make a line "=*".
    if (!RegisteredKey.empty())
        YB_TRY(ini->WriteString("UninstallKey", RegisteredKey, "*"));
    FlushIniFile(std::move(ini));
    std::string hash;
    YB_TRY(FileSha256Hex(infoPath, hash));
    if (RegisterUninstall(infoPath, hash))
        return TStatus::Success();
    const TError failure = TakeError();
    Unregister();
    return Raise(failure);
}

TStatus TUninstallINF::FindUninstallCommand(const std::string& productName, std::string& command) const
{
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
