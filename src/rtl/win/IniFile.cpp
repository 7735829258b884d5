/*
 * Reads and writes INI files by handing each request, with the file name, to the system's profile
 * functions; no content is kept between calls. The three list readers share ReadList and differ
 * only in the function that fills its buffer. Writing and erasing go through one system function,
 * where a null argument means deletion. A file name without a full path is looked for in the
 * Windows folder, not the current one.
 */
#include "rtl/win/IniFile.h"

#include <windows.h>

#include <vector>

#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// Lists of NUL-terminated strings, as the profile functions return them; the buffer grows
// until the list fits.
template <typename Fetch>
void ReadList(TStringList& list, Fetch fetch)
{
    list.Clear();
    std::vector<wchar_t> buffer(4096);
    DWORD length;
    // A list cut short returns the buffer size less 2, the room for its two closing zeros: 4094
    // for 4096 units, after which 16384 are tried.
    while ((length = fetch(buffer.data(), static_cast<DWORD>(buffer.size()))) >= buffer.size() - 2)
        buffer.resize(buffer.size() * 4);
    // Steps over each string and its zero; the empty string after the last one ends the list.
    for (const wchar_t* p = buffer.data(); p < buffer.data() + length && *p; p += wcslen(p) + 1)
        list.Add(Narrow(p));
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const
{
    const TWideText wideSection(section), wideKey(key), wideFallback(fallback), file(fileName_);
    std::vector<wchar_t> buffer(2048);
    DWORD length;
    // A single value cut short returns the size less 1 instead, so 2047 leads to a second try with
    // 8192 units. A missing key yields the fallback.
    while ((length = GetPrivateProfileStringW(wideSection, wideKey, wideFallback, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), file)) == buffer.size() - 1)
        buffer.resize(buffer.size() * 4);
    return Narrow(buffer.data(), static_cast<int>(length));
}

TStatus TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(fileName_)))
        return RaiseLastOSError("Unable to write to " + fileName_);
    return TStatus::Success();
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const
{
    ReadList(keys, [&](wchar_t* buffer, DWORD size) {
        // A null key name asks for the names of all keys in the section instead of a value.
        return GetPrivateProfileStringW(Wide(section), nullptr, L"", buffer, size, Wide(fileName_));
    });
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) const
{
    ReadList(lines, [&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileSectionW(Wide(section), buffer, size, Wide(fileName_));
    });
}

void TIniFile::ReadSections(TStringList& sections) const
{
    ReadList(sections, [&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileSectionNamesW(buffer, size, Wide(fileName_));
    });
}

TStatus TIniFile::EraseSection(const std::string& section)
{
    // A null key removes the section together with all its keys; a null value alone would remove
    // one key.
    if (!WritePrivateProfileStringW(Wide(section), nullptr, nullptr, Wide(fileName_)))
        return RaiseLastOSError("Unable to write to " + fileName_);
    return TStatus::Success();
}
