// The texts of the uninstall registration that need no system: the two uninstall commands
// and the entries of the information file's "Registry" section.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rtl/StringList.h"

// Registered under HKEY_LOCAL_MACHINE, one key per product.
extern const char* const kUninstallKeyPrefix;
// Named values, one per product, holding the icon entry of the uninstaller.
extern const char* const kUninstallIconsKey;
// The uninstaller the registration points to, before macro expansion.
extern const char* const kUninstallerPath;
// The registration's value holding the SHA-256 (64 hexadecimal digits) of the information
// file the setup wrote: the uninstaller acts on no other file.
extern const char* const kInfoFileHashValue;

// "UninstallString": the uninstaller and the information file, each quoted when it holds a
// blank and followed by one blank, joined by one more blank.
std::string UninstallCommandText(const std::string& uninstaller, const std::string& infoPath);
// "SilentUninstall": the same with "/silent" between the two.
std::string SilentUninstallCommandText(const std::string& uninstaller, const std::string& infoPath);

using TIniEntry = std::pair<std::string, std::string>;
// The "Registry" lines in the order they are written: each created key with "*", then each
// recorded value as key = value name, where a key recorded for several values takes the
// value name of its first record.
std::vector<TIniEntry> RegistrySectionEntries(const TStringList& keys, const TStringList& values);
