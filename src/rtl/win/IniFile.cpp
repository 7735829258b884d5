#include "rtl/win/IniFile.h"

#include <windows.h>

#include <vector>

#include "rtl/win/OSError.h"

namespace {

// Lists of NUL-terminated strings, as the profile functions return them; the buffer grows
// until the list fits.
template <typename Fetch>
void ReadList(TStringList& list, Fetch fetch)
{
    list.Clear();
    std::vector<char> buffer(4096);
    DWORD length;
    while ((length = fetch(buffer.data(), static_cast<DWORD>(buffer.size()))) >= buffer.size() - 2)
        buffer.resize(buffer.size() * 4);
    for (const char* p = buffer.data(); p < buffer.data() + length && *p; p += strlen(p) + 1)
        list.Add(p);
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const
{
    std::vector<char> buffer(2048);
    DWORD length;
    while ((length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()), fileName_.c_str())) ==
           buffer.size() - 1)
        buffer.resize(buffer.size() * 4);
    return std::string(buffer.data(), length);
}

TStatus TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()))
        return RaiseLastOSError("Unable to write to " + fileName_);
    return TStatus::Success();
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const
{
    ReadList(keys, [&](char* buffer, DWORD size) {
        return GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, size, fileName_.c_str());
    });
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) const
{
    ReadList(lines, [&](char* buffer, DWORD size) {
        return GetPrivateProfileSectionA(section.c_str(), buffer, size, fileName_.c_str());
    });
}

void TIniFile::ReadSections(TStringList& sections) const
{
    ReadList(sections, [&](char* buffer, DWORD size) {
        return GetPrivateProfileSectionNamesA(buffer, size, fileName_.c_str());
    });
}

TStatus TIniFile::EraseSection(const std::string& section)
{
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str()))
        return RaiseLastOSError("Unable to write to " + fileName_);
    return TStatus::Success();
}
