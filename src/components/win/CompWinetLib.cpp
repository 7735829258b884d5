/*
 * Loads wininet.dll at run time and forwards the download's calls to it, so the program can start
 * without the library. The constructor looks up the entry points and puts them in one table, which
 * the forwarding methods call through without a check. SharedWinetLib must therefore have returned
 * an instance before a call is made or a handle is closed. Failed calls get their readable cause
 * from ErrorCause.
 */
#include "components/win/CompWinetLib.h"

#include <memory>
#include <utility>

#include "components/CompSetupStrings.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// The entry points, shared by every loaded instance; the library goes with the last one.
// WinInet's ANSI entries stay for now: moving the download to wide URLs is decided apart.
struct TWinetEntryPoints {
    decltype(&::InternetOpenUrlA) OpenUrl = nullptr;
    decltype(&::InternetReadFile) ReadFile = nullptr;
    decltype(&::InternetQueryDataAvailable) QueryDataAvailable = nullptr;
    decltype(&::InternetCloseHandle) CloseHandle = nullptr;
    decltype(&::InternetOpenA) Open = nullptr;
    decltype(&::HttpQueryInfoA) QueryInfo = nullptr;
};
TWinetEntryPoints Winet;
int WinetInstances = 0;

// The program's one instance (SharedWinetLib).
std::unique_ptr<TWinetLib> WinetLib;

// F is deduced from the table's field, so the signature comes from the WinInet header. A missing
// entry leaves null in target.
template <typename F>
bool Resolve(HMODULE library, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return target != nullptr;
}

}  // namespace

const TWinetLib* SharedWinetLib()
{
    if (!WinetLib) {
        auto library = std::make_unique<TWinetLib>();
        // A failed load is not kept, so the next call tries again.
        if (!library->Loaded)
            return nullptr;
        WinetLib = std::move(library);
    }
    return WinetLib.get();
}

TInternetHandle::~TInternetHandle()
{
    Reset(nullptr);
}

void TInternetHandle::Reset(HINTERNET handle)
{
    // A handle that is not null came from the library, so WinetLib is set by then.
    if (handle_)
        WinetLib->InternetCloseHandle(handle_);
    handle_ = handle;
}

// The chain stops at the first entry that is missing, and the library then counts as not loaded.
// Entries looked up without Resolve only have to exist.
TWinetLib::TWinetLib() : LibraryHandle(LoadLibraryW(L"wininet.dll"))
{
    // GetProcAddress takes the entries' names in ANSI only.
    Loaded = LibraryHandle && Resolve(LibraryHandle, "InternetOpenUrlA", Winet.OpenUrl) &&
             GetProcAddress(LibraryHandle, "InternetSetStatusCallback") &&
             Resolve(LibraryHandle, "InternetReadFile", Winet.ReadFile) &&
             Resolve(LibraryHandle, "InternetQueryDataAvailable", Winet.QueryDataAvailable) &&
             Resolve(LibraryHandle, "InternetCloseHandle", Winet.CloseHandle) &&
             Resolve(LibraryHandle, "InternetOpenA", Winet.Open) &&
             Resolve(LibraryHandle, "HttpQueryInfoA", Winet.QueryInfo) &&
             GetProcAddress(LibraryHandle, "HttpOpenRequestA") && GetProcAddress(LibraryHandle, "HttpSendRequestA") &&
             GetProcAddress(LibraryHandle, "InternetConnectA");
    if (Loaded) {
        ++WinetInstances;
    } else if (LibraryHandle) {
        FreeLibrary(LibraryHandle);
        LibraryHandle = nullptr;
    }
}

TWinetLib::~TWinetLib()
{
    // An instance that failed to load was never counted and has freed its library already.
    if (Loaded && --WinetInstances == 0)
        FreeLibrary(LibraryHandle);
}

HINTERNET TWinetLib::InternetOpenUrl(HINTERNET session, const char* url, const char* headers, DWORD headersLength,
                                     DWORD flags, DWORD_PTR context) const
{
    return Winet.OpenUrl(session, url, headers, headersLength, flags, context);
}

BOOL TWinetLib::InternetQueryDataAvailable(HINTERNET handle, DWORD* available) const
{
    return Winet.QueryDataAvailable(handle, available, 0, 0);
}

BOOL TWinetLib::InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD* read) const
{
    return Winet.ReadFile(handle, buffer, size, read);
}

BOOL TWinetLib::InternetCloseHandle(HINTERNET handle) const
{
    return Winet.CloseHandle(handle);
}

HINTERNET TWinetLib::InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass,
                                  DWORD flags) const
{
    return Winet.Open(agent, accessType, proxy, bypass, flags);
}

BOOL TWinetLib::HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) const
{
    return Winet.QueryInfo(request, level, buffer, length, index);
}

// Asks the library's own message table first, then InternetErrorText, then the system. Inserts are
// ignored because no arguments are passed for them.
std::string TWinetLib::ErrorCause(DWORD code) const
{
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  LibraryHandle, code, 0, buffer, 512, nullptr);
    // The text gets exactly one full stop below: "Not found. " shrinks from 11 characters to 9 and
    // ends as "Not found.". If nothing remains, the next source is asked.
    while (length > 0 && (buffer[length - 1] == L' ' || buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L'.'))
        --length;
    const std::string number = Format("%u: ", static_cast<unsigned>(code));
    if (length > 0)
        return number + Narrow(buffer, static_cast<int>(length)) + ".";
    const char* text = InternetErrorText(code);
    return text ? number + text + "." : OSErrorCause(code);
}
