// Shared by the tests of the setup INF processor, shell links and the uninstall recorder:
// registry values read back with the plain API, names of their own for each test.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Text.h"
#include "rtl/win/Registry.h"

// A name no other test (or test process) uses at the same time.
inline std::string UniqueTestName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    return Format("%s-%lu-%lu-%u", prefix.c_str(), GetCurrentProcessId(), GetTickCount(), counter++);
}

struct TRegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

inline TRegValue ReadRegValue(HKEY root, const std::string& key, const std::string& name)
{
    TRegValue value;
    DWORD size = 0;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     value.data.empty() ? nullptr : value.data.data(), &size) != ERROR_SUCCESS)
        return TRegValue();
    value.data.resize(size);
    value.exists = true;
    return value;
}

// A REG_SZ value's text; "<missing>" or "<type N>" when it is absent or of another type.
inline std::string ReadRegText(HKEY root, const std::string& key, const std::string& name)
{
    const TRegValue value = ReadRegValue(root, key, name);
    if (!value.exists)
        return "<missing>";
    if (value.type != REG_SZ)
        return Format("<type %lu>", value.type);
    std::string text(value.data.begin(), value.data.end());
    return text.substr(0, text.find('\0'));
}

inline bool RegKeyExists(HKEY root, const std::string& key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Removes the key with everything below it; a missing key is fine.
inline void RemoveRegTree(HKEY root, const std::string& key)
{
    TRegistry registry;
    registry.SetRootKey(root);
    registry.DeleteKey("\\" + key);
}

inline bool DeleteRegValue(HKEY root, const std::string& key, const std::string& name)
{
    TRegistry registry;
    registry.SetRootKey(root);
    return registry.OpenKey("\\" + key, false) && registry.DeleteValue(name);
}
