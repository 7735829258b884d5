// A client hook DLL whose every export answers the way a hook written in assembly (or by
// another compiler) may: the answer in AL and other bits set in the rest of EAX (RAX on
// 64-bit), 0x5A5A5A00 above the byte. A setup program must read the byte alone.
//
// Driven by the environment, as the sample hook is:
//   YBHOOK_LOG   append "Name|buffer" for every call to this file
//   YBHOOK_FAIL  the export that answers zero (with the bits above it set all the same)
#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" int HookAnswer(const char* hook, const char* buffer);

extern "C" int HookAnswer(const char* hook, const char* buffer)
{
    char path[MAX_PATH], failing[64];
    const DWORD length = GetEnvironmentVariableA("YBHOOK_LOG", path, sizeof path);
    if (length > 0 && length < sizeof path) {
        if (FILE* log = std::fopen(path, "ab")) {
            std::fprintf(log, "%s|%s\n", hook, buffer);
            std::fclose(log);
        }
    }
    const DWORD failLength = GetEnvironmentVariableA("YBHOOK_FAIL", failing, sizeof failing);
    return failLength > 0 && failLength < sizeof failing && std::strcmp(failing, hook) == 0 ? 0 : 1;
}

// Each export: its name as a string, a thunk that passes the name and the buffer to
// HookAnswer, then sets the bits above the answer's byte.
#if defined(__i386__)
// The buffer arrives in EAX; EBX, ESI, EDI and EBP are kept (HookAnswer keeps them too).
#define WIDE_HOOK(name)                                             \
    asm(".section .rdata\n"                                         \
        "_" #name "_text: .asciz \"" #name "\"\n"                   \
        ".text\n"                                                   \
        ".globl _" #name "\n"                                       \
        "_" #name ":\n"                                             \
        "  pushl %eax\n"                                            \
        "  pushl $_" #name "_text\n"                                \
        "  call _HookAnswer\n"                                      \
        "  addl $8, %esp\n"                                         \
        "  orl $0x5A5A5A00, %eax\n"                                 \
        "  ret\n"                                                   \
        ".section .drectve\n"                                       \
        ".ascii \" -export:" #name "\"\n"                           \
        ".text\n");
#else
// The platform's convention: the buffer in RCX, 32 bytes of room for the callee, the stack
// aligned to 16 bytes at the call.
#define WIDE_HOOK(name)                                             \
    asm(".section .rdata\n"                                         \
        #name "_text: .asciz \"" #name "\"\n"                       \
        ".text\n"                                                   \
        ".globl " #name "\n"                                        \
        #name ":\n"                                                 \
        "  subq $40, %rsp\n"                                        \
        "  movq %rcx, %rdx\n"                                       \
        "  leaq " #name "_text(%rip), %rcx\n"                       \
        "  call HookAnswer\n"                                       \
        "  addq $40, %rsp\n"                                        \
        "  movabsq $0x5A5A5A5A5A5A5A00, %rcx\n"                     \
        "  orq %rcx, %rax\n"                                        \
        "  ret\n"                                                   \
        ".section .drectve\n"                                       \
        ".ascii \" -export:" #name "\"\n"                           \
        ".text\n");
#endif

WIDE_HOOK(BeforeExecute)
WIDE_HOOK(AfterExecute)
WIDE_HOOK(BeforeGetPassword)
WIDE_HOOK(AfterGetPassword)
WIDE_HOOK(BeforeAcceptLicense)
WIDE_HOOK(AfterAcceptLicense)
WIDE_HOOK(BeforeGetTargetFolder)
WIDE_HOOK(AfterGetTargetFolder)
WIDE_HOOK(BeforeExtractFiles)
WIDE_HOOK(AfterExtractFiles)
WIDE_HOOK(BeforeExecuteCommand)
WIDE_HOOK(AfterExecuteCommand)
WIDE_HOOK(BeforeDeleteTempFiles)
WIDE_HOOK(AfterDeleteTempFiles)
WIDE_HOOK(BeforeTerminate)
WIDE_HOOK(GetExtarctedFileName)
