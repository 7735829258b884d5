// WinInet, loaded at run time: a machine without it can still install everything else.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

class TWinetLib {
public:
    TWinetLib();
    virtual ~TWinetLib();
    TWinetLib(const TWinetLib&) = delete;
    TWinetLib& operator=(const TWinetLib&) = delete;

    HINTERNET InternetOpenUrl(HINTERNET session, const char* url, const char* headers, DWORD headersLength,
                              DWORD flags, DWORD_PTR context) const;
    BOOL InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD* read) const;
    BOOL InternetQueryDataAvailable(HINTERNET handle, DWORD* available) const;
    BOOL InternetCloseHandle(HINTERNET handle) const;
    HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass,
                           DWORD flags) const;
    BOOL HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) const;
    // The library's text for one of its error codes, as "<code>: <text>."; where it has none,
    // the program's own for the codes a download can meet, else the system's.
    std::string ErrorCause(DWORD code) const;

    HMODULE LibraryHandle = nullptr;
    bool Loaded = false;
};

// The program's one instance, loaded by the first call that finds the library complete;
// nullptr while this machine's WinInet lacks what a download needs. Called by the download
// worker, one at a time.
const TWinetLib* SharedWinetLib();

// Closes a WinInet handle of the shared instance however the transfer ends.
class TInternetHandle {
public:
    explicit TInternetHandle(HINTERNET handle) : handle_(handle) {}
    ~TInternetHandle();
    TInternetHandle(const TInternetHandle&) = delete;
    TInternetHandle& operator=(const TInternetHandle&) = delete;
    HINTERNET Get() const { return handle_; }
    // Closes the handle held, and holds this one.
    void Reset(HINTERNET handle);

private:
    HINTERNET handle_;
};
