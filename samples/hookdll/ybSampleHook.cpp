// A client hook DLL to start from. The setup program calls each export with the address of
// a character buffer and goes on when it answers non-zero; zero ends the run (or, from
// GetExtarctedFileName, skips one file).
//
// This sample is driven by environment variables, which the project's tests set:
//   YBHOOK_LOG       append "Name|buffer" for every call to this file
//   YBHOOK_FAIL      the export that answers zero
//   YBHOOK_FOLDER    the target folder BeforeGetTargetFolder writes into the buffer
//   YBHOOK_SKIP      GetExtarctedFileName skips the paths that end with this text
//   YBHOOK_REDIRECT  "suffix=path": GetExtarctedFileName writes path for such a file
#include <windows.h>

#include <cstdio>
#include <cstring>

// 32-bit setup programs pass the buffer in EAX and take the answer from AL; 64-bit ones use
// the platform's standard convention.
#if defined(__i386__)
#define YB_HOOK(name) extern "C" __declspec(dllexport) __attribute__((regparm(1))) unsigned char name(char* buffer)
#else
#define YB_HOOK(name) extern "C" __declspec(dllexport) unsigned char name(char* buffer)
#endif

namespace {

bool Setting(const char* name, char* value, DWORD size)
{
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    return length > 0 && length < size;
}

void Record(const char* hook, const char* buffer)
{
    char path[MAX_PATH];
    if (!Setting("YBHOOK_LOG", path, sizeof path))
        return;
    if (FILE* log = std::fopen(path, "ab")) {
        std::fprintf(log, "%s|%s\n", hook, buffer);
        std::fclose(log);
    }
}

bool EndsWith(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text), tail = std::strlen(suffix);
    return tail > 0 && length >= tail && std::strcmp(text + length - tail, suffix) == 0;
}

// Records the call; answers zero when this hook is the one asked to fail.
unsigned char Step(const char* hook, char* buffer)
{
    Record(hook, buffer);
    char failing[64];
    return Setting("YBHOOK_FAIL", failing, sizeof failing) && std::strcmp(failing, hook) == 0 ? 0 : 1;
}

}  // namespace

YB_HOOK(BeforeExecute) { return Step("BeforeExecute", buffer); }
YB_HOOK(AfterExecute) { return Step("AfterExecute", buffer); }
YB_HOOK(BeforeGetPassword) { return Step("BeforeGetPassword", buffer); }
YB_HOOK(AfterGetPassword) { return Step("AfterGetPassword", buffer); }
YB_HOOK(BeforeAcceptLicense) { return Step("BeforeAcceptLicense", buffer); }
YB_HOOK(AfterAcceptLicense) { return Step("AfterAcceptLicense", buffer); }
YB_HOOK(AfterGetTargetFolder) { return Step("AfterGetTargetFolder", buffer); }
YB_HOOK(BeforeExtractFiles) { return Step("BeforeExtractFiles", buffer); }
YB_HOOK(AfterExtractFiles) { return Step("AfterExtractFiles", buffer); }
YB_HOOK(BeforeExecuteCommand) { return Step("BeforeExecuteCommand", buffer); }
YB_HOOK(AfterExecuteCommand) { return Step("AfterExecuteCommand", buffer); }
YB_HOOK(BeforeDeleteTempFiles) { return Step("BeforeDeleteTempFiles", buffer); }
YB_HOOK(AfterDeleteTempFiles) { return Step("AfterDeleteTempFiles", buffer); }
YB_HOOK(BeforeTerminate) { return Step("BeforeTerminate", buffer); }

// The buffer holds up to 259 characters and a NUL.
YB_HOOK(BeforeGetTargetFolder)
{
    char folder[260];
    if (Setting("YBHOOK_FOLDER", folder, sizeof folder))
        std::strcpy(buffer, folder);
    return Step("BeforeGetTargetFolder", buffer);
}

// The buffer holds the file's target path: up to 260 characters and a NUL.
YB_HOOK(GetExtarctedFileName)
{
    Record("GetExtarctedFileName", buffer);
    char value[600];
    if (Setting("YBHOOK_SKIP", value, sizeof value) && EndsWith(buffer, value))
        return 0;
    if (Setting("YBHOOK_REDIRECT", value, sizeof value)) {
        char* target = std::strchr(value, '=');
        if (target) {
            *target++ = '\0';
            if (EndsWith(buffer, value) && std::strlen(target) <= 260)
                std::strcpy(buffer, target);
        }
    }
    return 1;
}
