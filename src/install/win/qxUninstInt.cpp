#include "install/win/qxUninstInt.h"

#include <memory>

#include "install/win/qxWinUtils.h"
#include "rtl/win/OSError.h"

namespace {

void OpenOrCreateKey(TRegistryEx& registry, const std::string& key)
{
    if (!registry.OpenKey(key, true))
        RaiseLastOSError("Cannot open or create the key \"HKEY_LOCAL_MACHINE\\" + key + "\"");
}

}  // namespace

void TUninstallINF::RegisterUninstall(const std::string& infoPath)
{
    if (ProductTitle.empty())
        return;
    const std::string key = kUninstallKeyPrefix + ProductTitle;
    RegisteredKey = "HKEY_LOCAL_MACHINE\\" + key;
    const std::string uninstaller = ExpandMacros(kUninstallerPath);
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    OpenOrCreateKey(registry, key);
    registry.WriteString("DisplayName", ProductTitle);
    registry.WriteString("UninstallString", UninstallCommandText(uninstaller, infoPath));
    registry.WriteString("SilentUninstall", SilentUninstallCommandText(uninstaller, infoPath));
    registry.CloseKey();
    OpenOrCreateKey(registry, kUninstallIconsKey);
    if (!IconText.empty())
        registry.WriteString(ProductTitle, IconText);
    registry.CloseKey();
}

void TUninstallINF::SaveUninstallInfo(const std::string& infoPath)
{
    RegisterUninstall(infoPath);
    if (!FileList.Empty())
        RewriteIniSection(infoPath, "Files", FileList);
    if (!FolderList.Empty())
        RewriteIniSection(infoPath, "Folders", FolderList);
    auto ini = std::make_unique<TIniFile>(infoPath);
    ini->WriteString("General", "ProgramName", ProductTitle);
    ini->WriteString("General", "AfterUninstall", AfterUninstallCmd);
    ini->WriteString("General", "AfterUninstallParamString", AfterUninstallArgs);
    for (const TIniEntry& entry : RegistrySectionEntries(KeyList, ValueList))
        ini->WriteString("Registry", entry.first, entry.second);
    // Without a registration there is nothing to remove; an empty name would make a line "=*".
    if (!RegisteredKey.empty())
        ini->WriteString("UninstallKey", RegisteredKey, "*");
    FlushIniFile(std::move(ini));
}

std::string TUninstallINF::FindUninstallCommand(const std::string& productName) const
{
    if (productName.empty())
        return std::string();
    TRegistryEx registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Reading needs no write access: a user without rights under HKEY_LOCAL_MACHINE still
    // finds the earlier product.
    if (!registry.OpenKeyReadOnly(kUninstallKeyPrefix + productName))
        return std::string();
    if (registry.ValueExists("SilentUninstall"))
        return registry.ReadString("SilentUninstall");
    if (registry.ValueExists("UninstallString"))
        return registry.ReadString("UninstallString");
    return std::string();
}
