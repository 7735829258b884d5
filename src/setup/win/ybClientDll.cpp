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

// Copies text into a hook buffer of size characters, cut to leave room for its NUL.
void CopyToBuffer(char* buffer, int size, const std::string& text)
{
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

std::string FromBuffer(const char* buffer, int size)
{
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(size)));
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
    CopyToBuffer(Buffer, kBufferSize, text);
    YB_TRY(CallHook(hook));
    text = FromBuffer(Buffer, kBufferSize);
    return TStatus::Success();
}

TStatus TClientDll::MapFileName(std::string& path)
{
    char buffer[kPathBufferSize];
    CopyToBuffer(buffer, kBufferSize + 1, path);
    if (Loaded && entries_[hkGetExtarctedFileName] && entries_[hkGetExtarctedFileName](buffer) == 0)
        return TStatus::Declined();
    path = FromBuffer(buffer, kBufferSize);
    return TStatus::Success();
}
