#include "ProgramFit.h"

#include <cstdio>

#include "ToolErrors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"

namespace {

constexpr uint32_t kMachineX86 = 0x14C;

// The setup program a vendor packs into when the package is too large for the 32-bit one.
const char kUse64Bit[] = "pack it into the 64-bit setup program instead (--setup build/win64/setup.exe)";

std::string Mebibytes(int64_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string SizeText(int64_t bytes)
{
    return std::to_string(bytes) + " bytes (" + Mebibytes(bytes) + " MiB)";
}

// Only the headers are read, from the file itself when the DLL is one.
TPeMachine DllMachine(const TManifest& manifest, const TManifestPath& dll, const TPackFile& file)
{
    try {
        if (file.sourcePath.empty()) {
            TReadOnlyMemoryStream stream(file.data.data(), static_cast<int64_t>(file.data.size()));
            TModuleReader reader(stream);
            return ReadPeMachine(reader);
        }
        TFileStream stream;
        Check(stream.Open(file.sourcePath, TFileMode::OpenRead));
        TModuleReader reader(stream);
        return ReadPeMachine(reader);
    } catch (const EError& error) {
        throw EManifestError(manifest.fileName, dll.line,
                             dll.path + " cannot be loaded by the setup program: " + error.Message());
    }
}

// The DLLs the manifest packs, with their keys.
struct TPackedDll {
    const char* key;
    const TManifestPath& path;
    const TPackFile& file;
};

std::vector<TPackedDll> PackedDlls(const TManifest& manifest)
{
    std::vector<TPackedDll> dlls;
    if (manifest.clientDll.Given())
        dlls.push_back({"ClientDll", manifest.clientDll, manifest.clientDllFile});
    if (manifest.dialogs.Given())
        dlls.push_back({"Dialogs", manifest.dialogs, manifest.dialogsFile});
    return dlls;
}

}  // namespace

std::string MachineName(const TPeMachine& machine)
{
    const char* bits = machine.pe32Plus ? "64-bit" : "32-bit";
    switch (machine.machine) {
    case 0x14C: return std::string(bits) + " x86";
    case 0x8664: return std::string(bits) + " x64";
    case 0xAA64: return std::string(bits) + " ARM64";
    case 0x1C4: return std::string(bits) + " ARM";
    default: return Format("%s machine 0x%04X", bits, machine.machine);
    }
}

TPeMachine ReadModuleMachine(const std::string& path)
{
    TFileStream file;
    Check(file.Open(path, TFileMode::OpenRead));
    TModuleReader reader(file);
    try {
        return ReadPeMachine(reader);
    } catch (const EError& error) {
        throw EError("Cannot put the package into " + path + ": " + error.Message());
    }
}

TPackageLimit ProgramLimit(const std::string& program, const TPeMachine& machine)
{
    TPackageLimit limit;
    limit.loader = program + ", a " + MachineName(machine) + " program,";
    if (!machine.pe32Plus)
        limit.maxBytes = kMaxPackage32;
    limit.remedy = kUse64Bit;
    return limit;
}

std::string PackageSizeProblem(const TPackageLimit& limit, int64_t packageSize, bool lowerBound)
{
    if (limit.maxBytes < 0 || packageSize <= limit.maxBytes)
        return "";
    const std::string size = lowerBound ? "the files it stores as they are take " + SizeText(packageSize) + " already"
                                        : "it takes " + SizeText(packageSize);
    return "The package is too large for " + limit.loader + " which loads one of at most " +
           SizeText(limit.maxBytes) + ": " + size + "; " + limit.remedy;
}

int64_t KnownPackageBytes(const TPackageContent& content)
{
    int64_t bytes = 0;
    for (const TPackFile& file : content.files)
        if (!file.compress)
            bytes += file.sourcePath.empty() ? static_cast<int64_t>(file.data.size()) : file.sourceSize;
    return bytes;
}

void CheckDllMachines(const TManifest& manifest, const std::string& program, const TPeMachine& machine)
{
    for (const TPackedDll& dll : PackedDlls(manifest)) {
        const TPeMachine own = DllMachine(manifest, dll.path, dll.file);
        if (own.machine == machine.machine)
            continue;
        throw EManifestError(manifest.fileName, dll.path.line,
                             "the " + std::string(dll.key) + " " + dll.path.path + " is a " + MachineName(own) +
                                 " DLL, and " + program + " a " + MachineName(machine) +
                                 " program, which loads it into its own process: build the DLL for " +
                                 MachineName(machine) + ", or pack into the setup program of the DLL's kind");
    }
}

TPackageLimit ModuleLimit(const TManifest& manifest)
{
    TPackageLimit limit;
    const TPackedDll* first = nullptr;
    TPeMachine kind;
    for (const TPackedDll& dll : PackedDlls(manifest)) {
        const TPeMachine own = DllMachine(manifest, dll.path, dll.file);
        if (!first) {
            first = &dll;
            kind = own;
            limit.loader = "the " + MachineName(own) + " setup program (the only one that loads the " +
                           std::string(dll.key) + " " + dll.path.path + ") running it from a module,";
            if (!own.pe32Plus)
                limit.maxBytes = kMaxModulePackage32;
            limit.remedy = "build the DLLs for 64-bit and run the module with the 64-bit setup program";
            continue;
        }
        if (own.machine != kind.machine)
            throw EManifestError(manifest.fileName, dll.path.line,
                                 "the " + std::string(dll.key) + " " + dll.path.path + " is a " + MachineName(own) +
                                     " DLL and the " + first->key + " " + first->path.path + " a " +
                                     MachineName(kind) +
                                     " one; no setup program loads both into its process");
    }
    return limit;
}

void LimitPackage(const TPackageLimit& limit, const TPackageContent& content, std::vector<TNewResource>& resources)
{
    if (limit.maxBytes < 0)
        return;
    const std::string early = PackageSizeProblem(limit, KnownPackageBytes(content), true);
    if (!early.empty())
        throw EError(early);
    for (TNewResource& resource : resources) {
        if (resource.name != "YB_STORAGE")
            continue;
        resource.write = [write = resource.write, limit](TStream& output) {
            const int64_t start = Check(output.Position());
            write(output);
            const std::string problem = PackageSizeProblem(limit, Check(output.Position()) - start, false);
            if (!problem.empty())
                throw EError(problem);
        };
    }
}
