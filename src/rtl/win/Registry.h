// The general registry wrapper: a root key, one current key, values read and written by name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/win/Handles.h"

class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    virtual ~TRegistry() = default;

    HKEY RootKey() const { return root_; }
    // Changing the root closes the current key.
    void SetRootKey(HKEY root);
    HKEY CurrentKey() const { return current_.Get(); }
    const std::string& CurrentPath() const { return currentPath_; }

    // Opens key (relative to the current key, or to the root when it starts with a
    // backslash) for full access and makes it current; creates it when canCreate.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool CreateKey(const std::string& key);
    // Removes the key with all its subkeys and values. Both deletions leave the system's
    // error code for GetLastError.
    bool DeleteKey(const std::string& key);
    bool KeyExists(const std::string& key);
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;

    // A missing string reads as empty; a value of another type fails.
    TStatus ReadString(const std::string& name, std::string& text) const;
    TStatus WriteString(const std::string& name, const std::string& value);
    TStatus WriteExpandString(const std::string& name, const std::string& value);
    TStatus ReadInteger(const std::string& name, int32_t& value) const;
    TStatus WriteInteger(const std::string& name, int32_t value);
    TStatus ReadBinaryData(const std::string& name, std::vector<uint8_t>& data) const;
    TStatus WriteBinaryData(const std::string& name, const void* data, size_t size);

protected:
    // OpenKey with the access rights given; the base of read-only opening.
    bool OpenKeyWithAccess(const std::string& key, bool canCreate, REGSAM access);

private:
    // The parent a key name is resolved against, and the name below it.
    HKEY BaseFor(const std::string& key, std::string& relative) const;
    std::string PathAfterOpen(const std::string& key) const;
    TStatus ReadRaw(const std::string& name, DWORD expectedType1, DWORD expectedType2,
                    std::vector<uint8_t>& data) const;
    TStatus WriteRaw(const std::string& name, DWORD type, const void* data, size_t size);
    // A text value in the system's UTF-16, with its closing zero.
    TStatus WriteText(const std::string& name, DWORD type, const std::string& value);

    HKEY root_ = HKEY_CURRENT_USER;
    TKeyHandle current_;
    std::string currentPath_;
};
