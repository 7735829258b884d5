#include "rtl/win/ResourceStream.h"

#include "rtl/win/OSError.h"

TResourceStream::TResourceStream(HMODULE module, const std::string& name)
    : TResourceStream(Locate(module, name))
{
}

TResourceStream::TBytes TResourceStream::Locate(HMODULE module, const std::string& name)
{
    HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info)
        RaiseLastOSError("Resource " + name + " not found");
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        RaiseLastOSError("Resource " + name + " cannot be loaded");
    return {data, SizeofResource(module, info)};
}
