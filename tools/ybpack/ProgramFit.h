// What the setup program that loads a package can take: a 32-bit process maps the whole
// module holding the package into its 2 GB of address space (the setup programs are not
// large-address-aware), so the package has a size limit there; and the DLLs the package
// carries (ClientDll, Dialogs) are loaded into the program's own process with LoadLibrary,
// so they must be built for the program's machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Manifest.h"
#include "PeFormat.h"
#include "ResourceWriter.h"

// The largest package a 32-bit setup program is trusted to load. Under Wine's 32-bit
// loader (qemu-i386) the program's own image loaded with a package of 1008 MiB and not with
// one of 1024 MiB; a module named on the command line (mapped as a data file, beside the
// program and its DLLs) loaded with 576 MiB and not with 592 MiB. The limits leave about a
// quarter of that for a real system's address space, which DLLs injected into the process
// (hooks, security products) and the system's own placement fragment further.
constexpr int64_t kMaxPackage32 = int64_t(768) << 20;        // in the program's own resources
constexpr int64_t kMaxModulePackage32 = int64_t(448) << 20;  // in a module: setup.exe OUT.dll

// "32-bit x86", "64-bit x64", ...: how messages name a module's kind.
std::string MachineName(const TPeMachine& machine);

// The machine of the module in the file; raises EError naming the file when it cannot be
// read or is no Windows module.
TPeMachine ReadModuleMachine(const std::string& path);

// Who loads a package and how large it may be there.
struct TPackageLimit {
    std::string loader;     // for messages: the setup program, or what loads a module
    int64_t maxBytes = -1;  // -1: no limit (a 64-bit process)
    std::string remedy;     // what the vendor does about a package too large
};

// The limit of a package in the setup program's own resources.
TPackageLimit ProgramLimit(const std::string& program, const TPeMachine& machine);

// Why the package does not fit, or "" when it does. lowerBound: packageSize counts only the
// bytes known before writing (the files stored as they are), the package takes more.
std::string PackageSizeProblem(const TPackageLimit& limit, int64_t packageSize, bool lowerBound);

// The bytes a package takes at least, known before it is written: files stored as they are
// keep their size (encryption only pads them); compressed ones may shrink to almost nothing.
int64_t KnownPackageBytes(const TPackageContent& content);

// Raises EError (naming the manifest's line) when a DLL the manifest packs is no module, or
// is built for another machine than the program that would load it.
void CheckDllMachines(const TManifest& manifest, const std::string& program, const TPeMachine& machine);

// For a module (setup.exe OUT.dll), which either program may load: the DLLs it carries tell
// which one can (both must be of one kind); without DLLs, nothing is known (loader empty).
// Raises when the DLLs are of different kinds: no program could load both.
TPackageLimit ModuleLimit(const TManifest& manifest);

// Raises before anything is written when the known bytes of the package exceed the limit,
// and makes the writer of YB_STORAGE raise once the package is written and turns out too
// large (the output is then removed by the one writing it).
void LimitPackage(const TPackageLimit& limit, const TPackageContent& content, std::vector<TNewResource>& resources);
