// The package's client hook DLL: loaded from the package, called around the setup steps.
#pragma once

#include <windows.h>

#include <string>

#include "rtl/Errors.h"

#include "rtl/win/Handles.h"

// The exports, in the order the object resolves them.
enum THookName : int {
    hkBeforeTerminate,
    hkBeforeExecute,
    hkAfterExecute,
    hkBeforeGetPassword,
    hkAfterGetPassword,
    hkBeforeAcceptLicense,
    hkAfterAcceptLicense,
    hkBeforeGetTargetFolder,
    hkAfterGetTargetFolder,
    hkBeforeExtractFiles,
    hkAfterExtractFiles,
    hkBeforeExecuteCommand,
    hkAfterExecuteCommand,
    hkBeforeDeleteTempFiles,
    hkAfterDeleteTempFiles,
    hkGetExtarctedFileName,
    hkCount,
};

// A hook takes the address of a character buffer and answers true or false. On 32-bit
// Windows the address travels in EAX and the answer in AL, nothing on the stack; 64-bit
// Windows has one convention only, so there it is the platform's standard one.
#if defined(__i386__)
using THookEntry = unsigned char(__attribute__((regparm(1))) *)(char* buffer);
#else
using THookEntry = unsigned char (*)(char* buffer);
#endif

class TClientDll {
public:
    static constexpr int kBufferSize = 260;
    static constexpr int kPathBufferSize = 261;

    // Loads the DLL (its initialisation runs) and resolves the exports that it has.
    bool Load(const std::string& path);
    // Succeeds when the hook passes or is absent; a hook that answers false fails with the
    // silent abort.
    TStatus CallHook(THookName hook);
    // The same with text in the buffer, which the hook may replace; without the hook the text
    // stays as it is.
    TStatus CallHook(THookName hook, std::string& text);
    // Lets the hook rename one file (done, path replaced) or skip it (declined); done without
    // the hook. The path travels in a buffer of its own, cut to its size.
    TStatus MapFileName(std::string& path);

    static const char* ExportName(THookName hook);

    TModuleHandle Handle;
    bool Loaded = false;
    char Buffer[kBufferSize] = {};

private:
    THookEntry entries_[hkCount] = {};
};
