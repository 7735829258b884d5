// A read-only stream over an RCDATA resource of a loaded module.
#pragma once

#include <windows.h>

#include <string>

#include "rtl/Streams.h"

class TResourceStream : public TReadOnlyMemoryStream {
public:
    // Raises EOSError when the module has no RCDATA resource of that name.
    // The bytes stay valid while the module is loaded.
    TResourceStream(HMODULE module, const std::string& name);

private:
    struct TBytes {
        const void* data;
        DWORD size;
    };
    explicit TResourceStream(TBytes bytes) : TReadOnlyMemoryStream(bytes.data, bytes.size) {}
    static TBytes Locate(HMODULE module, const std::string& name);
};
