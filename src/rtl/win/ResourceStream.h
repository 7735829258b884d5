// A read-only stream over an RCDATA resource of a loaded module.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "rtl/Streams.h"
#include "rtl/win/Handles.h"

class TResourceStream : public TReadOnlyMemoryStream {
public:
    TResourceStream() : TReadOnlyMemoryStream(nullptr, 0) {}

    // Fails with an OS error when the module has no RCDATA resource of that name.
    // The bytes stay valid while the module is loaded. moduleFile names the module's file
    // where the system cannot tell it (a module loaded as a data file).
    TStatus Open(HMODULE module, const std::string& name, const std::string& moduleFile = std::string());

    // Reads come from the module's file where the resource's place in it is known, so that
    // the pages of the mapped module are not touched and do not stay in memory.
    TResult<int32_t> Read(void* buffer, int32_t count) override;

    // Whether reads go through the module's file.
    bool ReadsFromFile() const { return file_.Valid(); }

private:
    struct TBytes {
        const void* data = nullptr;
        DWORD size = 0;
    };
    static TStatus Locate(HMODULE module, const std::string& name, TBytes& bytes);
    void OpenModuleFile(HMODULE module, const std::string& moduleFile);
    bool ReadFileAt(int64_t position, void* buffer, DWORD count);
    bool ReadSmall(int64_t position, void* buffer, int32_t count);

    TBytes bytes_;
    TFileHandle file_;
    std::string path_;
    int64_t fileOffset_ = 0;
    // The piece of the file that small reads are served from.
    std::unique_ptr<uint8_t[]> piece_;
    int64_t pieceStart_ = 0;
    int32_t pieceSize_ = 0;
};
