/*
 * Works on the registry through a root and at most one open current key, whose path is tracked
 * beside its handle. Key names are resolved by BaseFor, and only OpenKeyWithAccess, CloseKey and
 * SetRootKey change which key is current. Values belong to the current key, so one must be opened
 * first. Typed reads and writes share ReadRaw and WriteRaw and return a status, while key
 * operations answer with a bool.
 */
#include "rtl/win/Registry.h"

#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

void TRegistry::SetRootKey(HKEY root)
{
    // The current key and its path belong to the old root and would mislead under the new one.
    CloseKey();
    root_ = root;
}

// With "Software" open, "\Fonts" gives the root and "Fonts", while "Fonts" gives the open key and
// "Fonts". The handle returned is only lent: the caller must not close it.
HKEY TRegistry::BaseFor(const std::string& key, std::string& relative) const
{
    if (!key.empty() && key[0] == '\\') {
        relative = key.substr(1);
        return root_;
    }
    relative = key;
    // Without a current key, a name lacking the backslash is taken from the root too.
    return current_ ? current_.Get() : root_;
}

// With "Software" current, "Fonts" gives "Software\Fonts", an empty key gives "Software" again,
// and "\Fonts" gives "Fonts". It looks at the current key, so it must run before that is replaced.
std::string TRegistry::PathAfterOpen(const std::string& key) const
{
    if (!key.empty() && key[0] == '\\')
        return key.substr(1);
    if (currentPath_.empty() || !current_)
        return key;
    return key.empty() ? currentPath_ : currentPath_ + "\\" + key;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    // Full access is asked for even if the caller only reads, so a key with read rights alone does
    // not open this way.
    return OpenKeyWithAccess(key, canCreate, KEY_ALL_ACCESS);
}

// On failure the current key and its path stay as they were.
bool TRegistry::OpenKeyWithAccess(const std::string& key, bool canCreate, REGSAM access)
{
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY opened = nullptr;
    LONG result;
    if (canCreate)
        result = RegCreateKeyExW(base, Wide(relative), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                 nullptr, &opened, nullptr);
    else
        result = RegOpenKeyExW(base, Wide(relative), 0, access, &opened);
    if (result != ERROR_SUCCESS) {
        // The registry answers with its status instead: keep it for a caller that reports it.
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    // The order matters: the path is derived from the old current key, and base may be that key's
    // handle, which Reset closes.
    const std::string path = PathAfterOpen(key);
    current_.Reset(opened);
    currentPath_ = path;
    return true;
}

void TRegistry::CloseKey()
{
    current_.Reset();
    currentPath_.clear();
}

// True also for a key that was there before; the current key does not change.
bool TRegistry::CreateKey(const std::string& key)
{
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY created = nullptr;
    if (RegCreateKeyExW(base, Wide(relative), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(created);
    return true;
}

// Deletes the subkeys of key below parent depth first, then key itself.
static bool DeleteKeyTree(HKEY parent, const std::string& name)
{
    HKEY opened = nullptr;
    LONG result = RegOpenKeyExW(parent, Wide(name), 0, KEY_ALL_ACCESS, &opened);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    // Takes over the handle, so the early return below closes it as well.
    TKeyHandle key(opened);
    for (;;) {
        // A key name has at most 255 characters, which leaves room for the closing zero.
        wchar_t child[256];
        DWORD length = 256;
        // Index 0 each time: the child found is deleted before the next pass, so another one moves
        // into its place. Counting up would skip keys.
        if (RegEnumKeyExW(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (!DeleteKeyTree(key.Get(), Narrow(child, static_cast<int>(length))))
            return false;
    }
    // A deleted key lingers until its last handle is closed, so this one goes first.
    key.Reset();
    // RegDeleteKeyW refuses a key that still has subkeys, so a loop that ended early shows up here
    // as a failure.
    result = RegDeleteKeyW(parent, Wide(name));
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string relative;
    HKEY base = BaseFor(key, relative);
    // An empty name, from "" or "\", is refused, since it would mean the current key or the whole
    // root.
    return !relative.empty() && DeleteKeyTree(base, relative);
}

// Tests by opening for reading, so a key that exists but denies that access counts as absent.
bool TRegistry::KeyExists(const std::string& key)
{
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(base, Wide(relative), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool TRegistry::ValueExists(const std::string& name) const
{
    // Null buffers ask about presence only, whatever the type. An empty name stands for the key's
    // default value.
    return current_ &&
           RegQueryValueExW(current_.Get(), Wide(name), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name)
{
    // Without a current key the call is not made, and the error code says so.
    const LONG result = current_ ? RegDeleteValueW(current_.Get(), Wide(name)) : ERROR_INVALID_HANDLE;
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

// Lists names through an enumerator of the form of RegEnumKeyExW / RegEnumValueW.
template <typename Enumerate>
static std::vector<std::string> EnumerateNames(Enumerate enumerate)
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        // Sized for the longest value name, 16383 characters and a zero; key names are far
        // shorter.
        wchar_t name[16384];
        // Set anew on each pass, because the call overwrites it with the length of the name found.
        DWORD length = 16384;
        // Any failure ends the list, not just the end of the names, so a partial list looks like a
        // complete one.
        if (enumerate(index, name, &length) != ERROR_SUCCESS)
            break;
        names.push_back(Narrow(name, static_cast<int>(length)));
    }
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    if (!current_)
        return {};
    return EnumerateNames([this](DWORD i, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(current_.Get(), i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    if (!current_)
        return {};
    return EnumerateNames([this](DWORD i, wchar_t* name, DWORD* length) {
        return RegEnumValueW(current_.Get(), i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

namespace {

TStatus RaiseInvalidType(const std::string& name)
{
    return Raise(TErrorKind::OSError, "Invalid data type for '" + name + "'");
}

}  // namespace

// Asks twice: first for type and size, then for the bytes. Callers that accept a single type pass
// it twice.
TStatus TRegistry::ReadRaw(const std::string& name, DWORD expectedType1, DWORD expectedType2,
                           std::vector<uint8_t>& data) const
{
    DWORD type = 0, size = 0;
    const TWideText wideName(name);
    const LONG probe = current_ ? RegQueryValueExW(current_.Get(), wideName, nullptr, &type, nullptr, &size)
                                : ERROR_INVALID_HANDLE;
    if (probe != ERROR_SUCCESS)
        return RaiseOSError("Failed to get data for '" + name + "'", static_cast<uint32_t>(probe));
    // Checked before anything is fetched, so data keeps its old content when the type is wrong.
    if (type != expectedType1 && type != expectedType2)
        return RaiseInvalidType(name);
    data.assign(size, 0);
    const LONG result = RegQueryValueExW(current_.Get(), wideName, nullptr, &type,
                                         data.empty() ? nullptr : data.data(), &size);
    // A value that grew between the two calls no longer fits and fails here.
    if (result != ERROR_SUCCESS)
        return RaiseOSError("Failed to get data for '" + name + "'", static_cast<uint32_t>(result));
    // It may also have shrunk; only the bytes really delivered are kept.
    data.resize(size);
    return TStatus::Success();
}

TStatus TRegistry::WriteRaw(const std::string& name, DWORD type, const void* data, size_t size)
{
    const LONG result = current_ ? RegSetValueExW(current_.Get(), Wide(name), 0, type,
                                                  static_cast<const BYTE*>(data), static_cast<DWORD>(size))
                                 : ERROR_INVALID_HANDLE;
    if (result != ERROR_SUCCESS)
        return RaiseOSError("Failed to set data for '" + name + "'", static_cast<uint32_t>(result));
    return TStatus::Success();
}

TStatus TRegistry::ReadString(const std::string& name, std::string& text) const
{
    text.clear();
    // A missing value, or no current key at all, is a success with empty text; the other readers
    // fail in that case.
    if (!ValueExists(name))
        return TStatus::Success();
    std::vector<uint8_t> data;
    // An expandable string is returned as stored, with its %names% not replaced.
    YB_TRY(ReadRaw(name, REG_SZ, REG_EXPAND_SZ, data));
    // UTF-16 up to its first zero: a value stored without one ends with its data.
    const wchar_t* value = reinterpret_cast<const wchar_t*>(data.data());
    int length = 0;
    // The size is tested before the character is read. Six bytes holding "ab" and a zero give 2;
    // the same without the zero, four bytes, also give 2, and an odd last byte is ignored.
    while (static_cast<size_t>(length + 1) * sizeof(wchar_t) <= data.size() && value[length] != L'\0')
        ++length;
    text = Narrow(value, length);
    return TStatus::Success();
}

TStatus TRegistry::WriteText(const std::string& name, DWORD type, const std::string& value)
{
    const TWideText text(value);
    // The size is in bytes and includes the closing zero: "ab" takes (2 + 1) * 2 = 6.
    return WriteRaw(name, type, text.Get(), (static_cast<size_t>(text.Length()) + 1) * sizeof(wchar_t));
}

TStatus TRegistry::WriteString(const std::string& name, const std::string& value)
{
    return WriteText(name, REG_SZ, value);
}

TStatus TRegistry::WriteExpandString(const std::string& name, const std::string& value)
{
    return WriteText(name, REG_EXPAND_SZ, value);
}

TStatus TRegistry::ReadInteger(const std::string& name, int32_t& value) const
{
    std::vector<uint8_t> data;
    YB_TRY(ReadRaw(name, REG_DWORD, REG_DWORD, data));
    // The registry does not tie a type to a size, so a DWORD value of another length is refused
    // before the bytes are indexed.
    if (data.size() != 4)
        return RaiseInvalidType(name);
    // Lowest byte first: 0A 01 00 00 gives 10 + 256 = 266, and four FF bytes give -1. On a failure
    // value is left untouched.
    value = static_cast<int32_t>(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                 uint32_t(data[3]) << 24);
    return TStatus::Success();
}

TStatus TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    // Keeps the bit pattern, so -1 is stored as FFFFFFFF and ReadInteger returns it as -1.
    const DWORD dword = static_cast<DWORD>(value);
    return WriteRaw(name, REG_DWORD, &dword, sizeof dword);
}

TStatus TRegistry::ReadBinaryData(const std::string& name, std::vector<uint8_t>& data) const
{
    return ReadRaw(name, REG_BINARY, REG_BINARY, data);
}

TStatus TRegistry::WriteBinaryData(const std::string& name, const void* data, size_t size)
{
    return WriteRaw(name, REG_BINARY, data, size);
}
