// Shortcut files (.lnk) made through the shell's link object.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <utility>

#include "rtl/StringList.h"

// What a link holds; an all-empty record is the starting point.
struct TShellLinkInfo {
    std::string Target;
    std::string Arguments;
    std::string WorkingDir;
    std::string Comment;
    std::string IconPath;
    int32_t IconIndex = 0;
    int32_t HotKey = 0;  // the low 16 bits are used
};

// Creates folder\linkName (linkName may hold subfolders and carries its own extension);
// an empty folder means the shell folder with the CSIDL folderId. linkPath receives the full
// path of the saved link (emptied first); each folder made for it is appended to
// createdFolders when given. False when the folder, the link object or a property fails, or
// the link cannot be saved.
bool CreateShellLink(const std::string& linkName, const std::string& folder, int folderId,
                     const TShellLinkInfo& info, std::string& linkPath, TStringList* createdFolders);
bool CreateShellLink(const std::string& linkName, const std::string& folder, int folderId,
                     const TShellLinkInfo& info);

// Owns one reference to a COM interface.
template <typename T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    ~TComPtr() { Reset(); }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For the functions that hand out a new reference; drops the one held.
    void** OutVoid()
    {
        Reset();
        return reinterpret_cast<void**>(&pointer_);
    }
    void Reset()
    {
        if (pointer_)
            std::exchange(pointer_, nullptr)->Release();
    }

private:
    T* pointer_ = nullptr;
};

// COM initialised for the calling thread for the lifetime of the object.
class TComScope {
public:
    TComScope() : result_(CoInitialize(nullptr)) {}
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;
    ~TComScope()
    {
        // Only a successful call (S_OK or S_FALSE) is balanced; a thread already in another
        // apartment keeps it.
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

private:
    HRESULT result_;
};

// The path of a shell folder (CSIDL value); empty when the shell does not know it.
std::string ShellFolderPath(int folderId);
