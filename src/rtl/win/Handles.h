// Owners of Win32 handles: each closes what it holds exactly once.
#pragma once

#include <windows.h>

#include <utility>

// A generic owner parameterised by the handle type, its invalid value and its closer.
template <typename H, H (*Invalid)(), void (*Close)(H)>
class TOwnedHandle {
public:
    TOwnedHandle() : handle_(Invalid()) {}
    explicit TOwnedHandle(H handle) : handle_(handle) {}
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    TOwnedHandle(TOwnedHandle&& other) noexcept : handle_(other.Release()) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    ~TOwnedHandle() { Reset(); }

    H Get() const { return handle_; }
    bool Valid() const { return handle_ != Invalid(); }
    explicit operator bool() const { return Valid(); }

    H Release()
    {
        return std::exchange(handle_, Invalid());
    }
    void Reset(H handle = Invalid())
    {
        if (Valid())
            Close(handle_);
        handle_ = handle;
    }

private:
    H handle_;
};

namespace handle_traits {
inline HANDLE InvalidFile() { return INVALID_HANDLE_VALUE; }
inline HANDLE NullHandle() { return nullptr; }
inline void CloseKernel(HANDLE h) { CloseHandle(h); }
inline HMODULE NullModule() { return nullptr; }
inline void UnloadModule(HMODULE h) { FreeLibrary(h); }
inline HKEY NullKey() { return nullptr; }
inline void CloseRegKey(HKEY h) { RegCloseKey(h); }
inline void CloseFind(HANDLE h) { FindClose(h); }
}  // namespace handle_traits

// CreateFile results (invalid is INVALID_HANDLE_VALUE).
using TFileHandle = TOwnedHandle<HANDLE, handle_traits::InvalidFile, handle_traits::CloseKernel>;
// Processes, threads, events (invalid is NULL).
using TKernelHandle = TOwnedHandle<HANDLE, handle_traits::NullHandle, handle_traits::CloseKernel>;
// LoadLibrary results.
using TModuleHandle = TOwnedHandle<HMODULE, handle_traits::NullModule, handle_traits::UnloadModule>;
// FindFirstFile results (invalid is INVALID_HANDLE_VALUE).
using TFindHandle = TOwnedHandle<HANDLE, handle_traits::InvalidFile, handle_traits::CloseFind>;
// Open registry keys.
using TKeyHandle = TOwnedHandle<HKEY, handle_traits::NullKey, handle_traits::CloseRegKey>;
