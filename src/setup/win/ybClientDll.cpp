#include "setup/win/ybClientDll.h"

#include "rtl/Errors.h"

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

bool TClientDll::Load(const std::string& path)
{
    Handle.Reset(LoadLibraryA(path.c_str()));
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

bool TClientDll::MapFileName(char* buffer)
{
    if (!Loaded || !entries_[hkGetExtarctedFileName])
        return true;
    return entries_[hkGetExtarctedFileName](buffer) != 0;
}
