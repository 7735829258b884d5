#include "setup/win/ybClientDll.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"
#include "rtl/win/WideText.h"

namespace {

const char* const kExportNames[hkCount] = {
    "BeforeTerminate",       "BeforeExecute",        "AfterExecute",          "BeforeGetPassword",
    "AfterGetPassword",      "BeforeAcceptLicense",  "AfterAcceptLicense",    "BeforeGetTargetFolder",
    "AfterGetTargetFolder",  "BeforeExtractFiles",   "AfterExtractFiles",     "BeforeExecuteCommand",
    "AfterExecuteCommand",   "BeforeDeleteTempFiles", "AfterDeleteTempFiles", "GetExtarctedFileName",
};

}  // namespace

const char* TClientDll::ExportName(THookName hook)
{
    return kExportNames[hook];
}

namespace {

// Copies text into a hook buffer of size characters, cut to leave room for its NUL; gives
// what was copied.
std::string CopyToBuffer(char* buffer, int size, const std::string& text)
{
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return text.substr(0, length);
}

std::string FromBuffer(const char* buffer, int size)
{
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(size)));
}

// The path with its longest existing folder (or file) in the short form the volume keeps for
// it; the rest as it is. The path itself where nothing of it exists or has a short form.
std::string ShortFormOf(const std::string& path)
{
    for (size_t end = path.size(); end != std::string::npos && end > 0; end = path.find_last_of('\\', end - 1)) {
        const TWideText head(path.substr(0, end));
        const std::string shortHead = QueryWideText(
            [&head](wchar_t* buffer, DWORD size) { return GetShortPathNameW(head, buffer, size); });
        if (!shortHead.empty())
            return shortHead + path.substr(end);
    }
    return path;
}

// A text as a hook reads it, in the ANSI code page: a path the code page cannot hold in its
// short form where that can; else with the code page's default character in place of what
// it lacks.
std::string HookBytes(const std::string& text)
{
    std::string bytes, shortBytes;
    if (ToCodePage(text, bytes))
        return bytes;
    return ToCodePage(ShortFormOf(text), shortBytes) ? shortBytes : bytes;
}

// What a hook left in its buffer, as the program's text: the text it was given where the hook
// left the buffer as it was (the short or cut form stands for the whole text).
std::string HookAnswer(const std::string& answer, const std::string& sent, const std::string& text)
{
    return answer == sent ? text : FromCodePage(answer);
}

}  // namespace

bool TClientDll::Load(const std::string& path)
{
    Handle.Reset(LoadLibraryW(Wide(path)));
    Loaded = Handle.Valid();
    if (Loaded)
        for (int i = 0; i < hkCount; ++i)
            entries_[i] = reinterpret_cast<THookEntry>(
                reinterpret_cast<void*>(GetProcAddress(Handle.Get(), kExportNames[i])));
    return Loaded;
}

TStatus TClientDll::CallHook(THookName hook)
{
    if (!Loaded || !entries_[hook])
        return TStatus::Success();
    if (entries_[hook](Buffer) == 0)
        return RaiseSilentAbort();
    return TStatus::Success();
}

TStatus TClientDll::CallHook(THookName hook, std::string& text)
{
    if (!Loaded || !entries_[hook])
        return TStatus::Success();
    const std::string sent = CopyToBuffer(Buffer, kBufferSize, HookBytes(text));
    YB_TRY(CallHook(hook));
    text = HookAnswer(FromBuffer(Buffer, kBufferSize), sent, text);
    return TStatus::Success();
}

TStatus TClientDll::MapFileName(std::string& path)
{
    char buffer[kPathBufferSize];
    const std::string sent = CopyToBuffer(buffer, kPathBufferSize, HookBytes(path));
    if (Loaded && entries_[hkGetExtarctedFileName] && entries_[hkGetExtarctedFileName](buffer) == 0)
        return TStatus::Declined();
    path = HookAnswer(FromBuffer(buffer, kBufferSize), sent, path);
    return TStatus::Success();
}
