// What the setup program can load: a package too large for a 32-bit process and a DLL built
// for the other machine are refused, and a package refused once written leaves no file.
#include <gtest/gtest.h>

#include "Embed.h"
#include "PackLoader.h"
#include "PeFormat.h"
#include "PeResources.h"
#include "ProgramFit.h"
#include "rtl/FileSystem.h"
#include "support/TestSupport.h"

namespace {

// Each pairs a machine number from the file header with whether the optional header has the 64-bit
// layout. DllHeaders writes both, so the two must agree: 0x14C goes with the 32-bit layout, 0x8664
// and 0xAA64 with the 64-bit one.
const TPeMachine kX86{0x14C, false}, kX64{0x8664, true}, kArm64{0xAA64, true};

// The headers as far as a DLL's kind goes.
std::vector<uint8_t> DllHeaders(const TPeMachine& machine)
{
    std::vector<uint8_t> out(0x200, 0);
    out[0] = 'M';
    out[1] = 'Z';
    // The field at 0x3C says where the PE signature lies, here 0x80. The file header follows at
    // 0x84 and is 20 bytes long, so the optional header and its magic number start at 0x98.
    Put32(out, 0x3C, 0x80);
    Put32(out, 0x80, 0x4550);
    Put16(out, 0x84, machine.machine);
    Put16(out, 0x98, machine.pe32Plus ? 0x20B : 0x10B);
    return out;
}

// The error text of what raises, or "accepted".
template <typename F>
std::string ErrorOf(F run)
{
    // Only an EError becomes text; another kind of exception passes through and fails the test
    // that called.
    try {
        run();
    } catch (const EError& error) {
        return error.what();
    }
    return "accepted";
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct TSizeCase {
    const char* name;
    TPeMachine program;
    int64_t size;
    bool lowerBound;
    bool refused;
};

// The limit itself still fits and the first byte above it does not. The lower-bound case must be
// refused as well, since a size that can only grow is already too large.
const TSizeCase kSizeCases[] = {
    {"32-bit, at the limit", kX86, kMaxPackage32, false, false},
    {"32-bit, a byte over", kX86, kMaxPackage32 + 1, false, true},
    {"32-bit, files stored as they are over", kX86, kMaxPackage32 + 1, true, true},
    {"64-bit, as large as a module gets", kX64, 0x7FFF0000, false, false},
};

TEST(PackerProgramFit, A32BitProgramRefusesAPackageOverItsLimit)
{
    for (const TSizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.name);
        const std::string problem = PackageSizeProblem(ProgramLimit("in/setup.exe", c.program), c.size, c.lowerBound);
        EXPECT_EQ(!problem.empty(), c.refused) << problem;
        if (!c.refused)
            continue;
        // A refusal has to tell the user which program it is about, both sizes, and the option
        // that gets round the limit.
        for (const std::string& part : {std::string("in/setup.exe, a 32-bit x86 program"), std::to_string(c.size),
                                        std::to_string(kMaxPackage32), std::string("--setup build/win64/setup.exe")})
            EXPECT_TRUE(Has(problem, part)) << part << " missing from: " << problem;
    }
}

struct TDllCase {
    const char* name;
    TPeMachine program;
    std::vector<uint8_t> clientDll, dialogs;  // empty: not in the manifest
    const char* refusal;                      // "" when accepted
};

TEST(PackerProgramFit, ADllOfAnotherMachineThanTheProgramIsRefused)
{
    const TDllCase cases[] = {
        {"both 32-bit", kX86, DllHeaders(kX86), DllHeaders(kX86), ""},
        {"both 64-bit", kX64, DllHeaders(kX64), DllHeaders(kX64), ""},
        {"64-bit ClientDll, 32-bit program", kX86, DllHeaders(kX64), {},
         "m.ini(2): the ClientDll hook.dll is a 64-bit x64 DLL, and in/setup.exe a 32-bit x86 program"},
        {"32-bit Dialogs, 64-bit program", kX64, DllHeaders(kX64), DllHeaders(kX86),
         "m.ini(3): the Dialogs dialogs.dll is a 32-bit x86 DLL, and in/setup.exe a 64-bit x64 program"},
        {"ARM64 ClientDll, x64 program", kX64, DllHeaders(kArm64), {}, "hook.dll is a 64-bit ARM64 DLL"},
        {"no module at all", kX86, PatternBytes(300, 2), {}, "m.ini(2): hook.dll cannot be loaded by the setup program: Not a Windows module"},
    };
    for (const TDllCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TManifest> manifest = ParseManifest(
            std::string("[Setup]\n") + (c.clientDll.empty() ? "" : "ClientDll = hook.dll\n") +
                (c.dialogs.empty() ? "" : "Dialogs = dialogs.dll\n"),
            "m.ini");
        // The bytes are set by hand, so neither DLL has to exist on disk.
        manifest->clientDllFile.data = c.clientDll;
        manifest->dialogsFile.data = c.dialogs;
        const std::string error = ErrorOf([&] { CheckDllMachines(*manifest, "in/setup.exe", c.program); });
        // A search for an empty part succeeds in whatever text, so an accepted case is compared
        // whole instead.
        if (*c.refusal)
            EXPECT_TRUE(Has(error, c.refusal)) << error;
        else
            EXPECT_EQ(error, "accepted");
    }
}

// A module goes with either program; its DLLs tell which one, and they must agree.
TEST(PackerProgramFit, TheDllsOfAModuleTellWhichProgramLoadsItsPackage)
{
    // The manifest returned is a temporary where it is used below; it lives until the end of the
    // full expression, long enough for ModuleLimit and the reading of maxBytes.
    const auto manifest = [](const std::vector<uint8_t>& clientDll, const std::vector<uint8_t>& dialogs) {
        std::unique_ptr<TManifest> m = ParseManifest("[Setup]\nClientDll = hook.dll\nDialogs = dialogs.dll\n", "m.ini");
        m->clientDllFile.data = clientDll;
        m->dialogsFile.data = dialogs;
        return m;
    };
    // -1 is the answer where no 32-bit limit applies: here no DLL gives the machine away, and
    // below both are x64.
    EXPECT_EQ(ModuleLimit(*ParseManifest("", "m.ini")).maxBytes, -1);
    EXPECT_EQ(ModuleLimit(*manifest(DllHeaders(kX86), DllHeaders(kX86))).maxBytes, kMaxModulePackage32);
    EXPECT_EQ(ModuleLimit(*manifest(DllHeaders(kX64), DllHeaders(kX64))).maxBytes, -1);
    const std::string mixed = ErrorOf([&] { ModuleLimit(*manifest(DllHeaders(kX86), DllHeaders(kX64))); });
    EXPECT_TRUE(Has(mixed, "m.ini(3): the Dialogs dialogs.dll is a 64-bit x64 DLL and the ClientDll hook.dll a "
                           "32-bit x86 one"))
        << mixed;
}

// The limit scaled down to a few kilobytes, so that a small package shows both checks: the
// one before writing and the one after, which must leave no file behind.
TEST(PackerProgramFit, APackageTooLargeForTheProgramLeavesNothingWritten)
{
    TTempFolder dir;
    const std::string program = dir.File("setup.exe"), output = dir.File("out.exe");
    const std::vector<uint8_t> bare = BuildResourceModule({});
    PutFileText(program, std::string(bare.begin(), bare.end()));
    // 8000 lies between the file sizes used below, 2000 and 9000. The pattern bytes do not shrink,
    // so the 9000 are too many with compression on as well; only the moment when that is known
    // differs.
    const TPackageLimit limit{program + ", a 32-bit x86 program,", 8000, "pack it into the 64-bit one"};
    struct TCase {
        const char* name;
        size_t size;
        bool compress;
        const char* refusal;
    };
    const TCase cases[] = {
        {"stored as it is, known before writing", 9000, false, "the files it stores as they are take 9000 bytes"},
        {"compressed, known once written", 9000, true, "it takes "},
        {"fits", 2000, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, so that an output touched by a refused run shows up as a
        // difference.
        PutFileText(output, "earlier output");
        std::unique_ptr<TManifest> manifest = ParseManifest("[Setup]\nFlags = Silent\n", "m.ini");
        TPackFile file;
        file.name = "data.bin";
        file.data = PatternBytes(c.size, 3);
        file.compress = c.compress;
        manifest->content.files.push_back(file);
        // The limit has to be set after the resources are made and before they are embedded. All
        // three steps run inside ErrorOf, so a refusal is caught whichever of them raises it.
        const std::string error = ErrorOf([&] {
            std::vector<TNewResource> resources = PackageResources(*manifest);
            LimitPackage(limit, manifest->content, resources);
            EmbedResources(program, output, resources);
        });
        // Checked for the accepted case too: a finished run must not leave its partial file
        // either.
        EXPECT_FALSE(FileExists(output + ".part"));
        if (!*c.refusal) {
            EXPECT_EQ(error, "accepted");
            EXPECT_NE(ReadFileText(output), "earlier output");
            continue;
        }
        EXPECT_TRUE(Has(error, c.refusal) && Has(error, "at most 8000 bytes") && Has(error, program)) << error;
        EXPECT_EQ(ReadFileText(output), "earlier output");
    }
}

}  // namespace
