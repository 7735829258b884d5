/*
 * Builds the texts an uninstall registration consists of: registry locations, command lines and
 * the "Registry" entries of the information file. Nothing is written here; the callers get strings
 * and pairs.
 */
#include "install/qxUninstInt.h"

#include "rtl/Paths.h"
#include "rtl/Text.h"

// Ends in a backslash so that a product's key name can be appended directly.
const char* const kUninstallKeyPrefix = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const kUninstallIconsKey = "Software\\Orvelt\\Uninstall Icons";
const char* const kUninstallerPath = "<CommonFilesDir>\\Orvelt\\qxUninst.exe";
const char* const kInfoFileHashValue = "UninstallInfoSha256";

std::string UninstallCommandText(const std::string& uninstaller, const std::string& infoPath)
{
    return QuoteCommandArg(uninstaller) + " " + QuoteCommandArg(infoPath);
}

std::string SilentUninstallCommandText(const std::string& uninstaller, const std::string& infoPath)
{
    return QuoteCommandArg(uninstaller) + " /silent " + QuoteCommandArg(infoPath);
}

namespace {

// A "-(uv)" record, root\key=value name, split at its first "=".
TIniEntry SplitValueRecord(const std::string& record)
{
    // Only the first "=" splits, so a value name may hold more of them: "HKCU\A=b=c" gives the key
    // HKCU\A and the value name b=c.
    const size_t equals = record.find('=');
    if (equals == std::string::npos)
        return {record, std::string()};
    return {record.substr(0, equals), record.substr(equals + 1)};
}

}  // namespace

std::vector<TIniEntry> RegistrySectionEntries(const TStringList& keys, const TStringList& values)
{
    std::vector<TIniEntry> entries;
    for (const std::string& key : keys)
        entries.emplace_back(key, "*");
    std::vector<TIniEntry> records;
    for (const std::string& record : values)
        records.push_back(SplitValueRecord(record));
    for (const TIniEntry& record : records) {
        // The INI file keeps one line per key: the first record of a key gives its value name.
        const TIniEntry* first = &record;
        // The search starts at the top and meets the record itself at the latest. "HKCU\A=x"
        // followed by "HKCU\A=y" gives two entries, both with the value name x.
        for (const TIniEntry& candidate : records)
            if (SameText(candidate.first, record.first)) {
                first = &candidate;
                break;
            }
        entries.emplace_back(record.first, first->second);
    }
    return entries;
}
