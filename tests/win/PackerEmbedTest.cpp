// The package in a copy of setup.exe and in a resource-only module, as the setup program
// finds it: LoadLibraryEx as a data file, then the RCDATA resource by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <imagehlp.h>

#include <filesystem>
#include <map>

#include "Embed.h"
#include "PackLoader.h"
#include "PackageLister.h"
#include "PackageWriter.h"
#include "PeResources.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "rtl/win/ResourceStream.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

std::vector<uint8_t> Resource(HMODULE module, const std::string& name)
{
    TResourceStream stream;
    EXPECT_TRUE(Ok(stream.Open(module, name))) << name;
    // A negative size is taken as zero, because the cast to size_t would turn it into a request
    // for a huge vector.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(*stream.Size(), 0)));
    EXPECT_TRUE(Ok(stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()))));
    return bytes;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    const std::string text = ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<TRcData> SampleResources()
{
    TPackageContent content;
    content.messages = DefaultMessages();
    // The tests pass this same password to DescribeFile when they list the package again.
    content.password = "pw";
    content.header.Flags = pfSilent | pfCustomDialogs;
    content.files.push_back({"a.txt", PatternBytes(50000, 1), true, -1});
    content.files.push_back({"sub\\b.bin", PatternBytes(1001, 2), false, -1});
    return {{"YB_STORAGE", BuildPackage(content)}, {"DIALOGS", CompressData(PatternBytes(4000, 3), 6)}};
}

// What the setup program sees of the module, and what the pure reader sees of its file.
void ExpectResources(const std::string& path, const std::vector<TRcData>& resources)
{
    // Loading as a data file maps the module without running its code or resolving its imports, so
    // a module of either bitness can be inspected here.
    TModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.Valid()) << path << " " << GetLastError();
    const std::vector<uint8_t> file = FileBytes(path);
    for (const TRcData& resource : resources) {
        SCOPED_TRACE(resource.name);
        EXPECT_EQ(Resource(module.Get(), resource.name), resource.data);
        EXPECT_NE(FindResourceExA(module.Get(), RT_RCDATA, resource.name.c_str(),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
                  nullptr);
        // The span holds offsets into the file itself, not addresses in a loaded image, so it can
        // index the bytes read above.
        TResourceSpan span;
        ASSERT_TRUE(FindRcData(file, resource.name, span));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(span.offset),
                                       file.begin() + static_cast<long>(span.offset + span.size)),
                  resource.data);
    }
}

// Every resource of a module as the loader enumerates it ("TYPE/NAME/LANGUAGE") with its bytes.
using TResourceMap = std::map<std::string, std::vector<uint8_t>>;

// The loader passes either a name or a small number in the pointer itself. Such a number must not
// be read as a string: RT_RCDATA is 10 and becomes #10.
std::string ResourceKey(LPCSTR value)
{
    return IS_INTRESOURCE(value) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(value)) : std::string(value);
}

// State carried through the nested callbacks as their LONG_PTR context. EnumType sets type,
// EnumName sets name, and EnumLanguage joins both with the language into the map's key, so each
// must be set before the next level starts. Module and map belong to LoadedResources.
struct TEnumeration {
    HMODULE module;
    TResourceMap* resources;
    std::string type, name;
};

BOOL CALLBACK EnumLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR context)
{
    TEnumeration& e = *reinterpret_cast<TEnumeration*>(context);
    HRSRC found = FindResourceExA(module, type, name, language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    // The entry is made before the bytes are checked, so a resource that cannot be loaded shows up
    // with empty data instead of vanishing from the map.
    std::vector<uint8_t>& data = (*e.resources)[e.type + "/" + e.name + "/" + std::to_string(language)];
    if (bytes)
        data.assign(bytes, bytes + SizeofResource(module, found));
    // TRUE asks the system to go on; FALSE would end the enumeration after the first entry.
    return TRUE;
}

BOOL CALLBACK EnumName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context)
{
    TEnumeration& e = *reinterpret_cast<TEnumeration*>(context);
    e.name = ResourceKey(name);
    EnumResourceLanguagesA(module, type, name, EnumLanguage, context);
    return TRUE;
}

BOOL CALLBACK EnumType(HMODULE module, LPSTR type, LONG_PTR context)
{
    TEnumeration& e = *reinterpret_cast<TEnumeration*>(context);
    e.type = ResourceKey(type);
    EnumResourceNamesA(module, type, EnumName, context);
    return TRUE;
}

TResourceMap LoadedResources(const std::string& path)
{
    TModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_TRUE(module.Valid()) << path << " " << GetLastError();
    TResourceMap resources;
    if (!module.Valid())
        return resources;
    TEnumeration e{module.Get(), &resources, "", ""};
    // The callbacks run before this call returns, so a pointer to the local e is enough. The map
    // holds copies of the bytes, which outlive the module.
    EnumResourceTypesA(module.Get(), EnumType, reinterpret_cast<LONG_PTR>(&e));
    return resources;
}

// The checksum field holds what the system's own function computes.
void ExpectValidChecksum(const std::string& path)
{
    DWORD stored = 0, computed = 0;
    // The call gives back the field in the header and a sum computed over the file. Its success
    // only means that the file could be read, so the two are compared separately.
    ASSERT_EQ(MapFileAndCheckSumA(path.c_str(), &stored, &computed), CHECKSUM_SUCCESS) << path;
    EXPECT_EQ(stored, computed) << path;
}

// The setup program of the tree's other Windows build, when it was built.
std::string OtherBuildSetupProgram()
{
    const std::string build = OtherBuildFolder();
    return build.empty() ? build : build + "\\setup.exe";
}

TEST(PackerEmbed, TheNativeWriterKeepsEveryResourceOfBothSetupPrograms)
{
    for (const std::string& setup : {SetupProgramPath(), OtherBuildSetupProgram()}) {
        SCOPED_TRACE(setup);
        // An absent program is a failure, not a skip, but the loop still goes on to the next one.
        if (setup.empty() || !FileExists(setup)) {
            ADD_FAILURE() << "no setup program at " << setup;
            continue;
        }
        ExpectValidChecksum(setup);  // the linker's checksum: the reference for ours
        TTempFolder dir;
        const std::vector<TRcData> resources = SampleResources();
        const std::string output = dir.File("native.exe");
        EmbedResources(setup, output, resources);
        ExpectValidChecksum(output);

        TResourceMap expected = LoadedResources(setup);
        // An almost empty map would let the comparison below pass without proving that the
        // program's own resources survive.
        ASSERT_GT(expected.size(), 5u);
        // The key is type 10 (RCDATA), the name and the neutral language 0. Comparing whole maps
        // catches a lost, changed or surplus resource alike.
        for (const TRcData& resource : resources)
            expected["#10/" + resource.name + "/0"] = resource.data;
        EXPECT_EQ(LoadedResources(output), expected);
        EXPECT_EQ(DescribeFile(FileBytes(output), "pw").problems, 0);

        // A program that already holds a package gives the same bytes again.
        const std::string again = dir.File("again.exe");
        // Other data of another size takes the package's place first; then the package is put
        // back, with one path as both input and output. Equal bytes show that the detour leaves no
        // trace in the file.
        EmbedResources(output, again, {{"YB_STORAGE", PatternBytes(70000, 9)}});
        EmbedResources(again, again, resources);
        EXPECT_EQ(FileBytes(again), FileBytes(output));
    }
}

TEST(PackerEmbed, NativeAndSystemWritersGiveTheSameResources)
{
    TTempFolder dir;
    const std::vector<TRcData> resources = SampleResources();
    const std::string native = dir.File("native.exe"), system = dir.File("system.exe");
    EmbedResources(SetupProgramPath(), native, resources);
    // AddResources changes its file in place, so it works on a copy. The loaded resources are
    // compared rather than the bytes, since two writers may lay out the same content differently.
    ASSERT_TRUE(CopyFileA(SetupProgramPath().c_str(), system.c_str(), FALSE));
    AddResources(system, resources);
    EXPECT_EQ(LoadedResources(native), LoadedResources(system));
}

TEST(PackerEmbed, TheDemoInstallsFromANativelyPackedProgram)
{
    TTempFolder dir;
    const std::string program = dir.File("demo-native-setup.exe");
    EmbedResources(SetupProgramPath(), program, BuildFromManifestFile(SourceFile("examples/demo/manifest.ini")));
    // Files of an earlier installation must go first, or they could satisfy the checks below. This
    // also clears up after a run that stopped at the ASSERT, which skips the cleanup at the end.
    std::filesystem::remove_all("C:\\Demo");
    RemoveFile("C:\\demo-native-setup.log");
    ASSERT_EQ(RunAndWait(program, ""), 0) << ReadFileText("C:\\demo-native-setup.log");
    const std::vector<std::pair<std::string, std::string>> installed = {
        {"C:\\Demo\\readme.txt", "examples/demo/files/readme.txt"},
        {"C:\\Demo\\Docs\\guide.txt", "examples/demo/files/docs/guide.txt"},
        {"C:\\Demo\\Docs\\changes.txt", "examples/demo/files/docs/changes.txt"},
        {"C:\\Demo\\Settings\\settings.ini", "examples/demo/files/settings.ini"},
    };
    for (const auto& [target, source] : installed)
        EXPECT_EQ(ReadFileText(target), ReadFileText(SourceFile(source))) << target;
    std::filesystem::remove_all("C:\\Demo");
    RemoveFile("C:\\demo-native-setup.log");
}

TEST(PackerEmbed, TheSetupProgramCarriesThePackageAndKeepsItsOwnResources)
{
    TTempFolder dir;
    const std::string output = dir.File("product-setup.exe");
    const std::vector<TRcData> resources = SampleResources();
    EmbedResources(SetupProgramPath(), output, resources);
    ExpectResources(output, resources);

    EXPECT_TRUE(HasProgramIcons(output));
    TModuleHandle module(LoadLibraryExA(output.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_NE(FindResourceA(module.Get(), "DLG_PROGRESS", RT_DIALOG), nullptr);
    // The version text still names setup.exe although the file is called product-setup.exe: it
    // comes from the base program, not from the output's name.
    EXPECT_EQ(VersionString(output, "OriginalFilename"), "setup.exe");

    // The listing reads the package back out of the program.
    const TPackageReport report = DescribeFile(FileBytes(output), "pw");
    EXPECT_EQ(report.problems, 0) << report.text;
    EXPECT_NE(report.text.find("Resource DIALOGS: "), std::string::npos) << report.text;
}

TEST(PackerEmbed, AResourceOnlyModuleLoadsAsADataFile)
{
    TTempFolder dir;
    const std::string output = dir.File("package.dll");
    const std::vector<TRcData> resources = SampleResources();
    const std::vector<uint8_t> module = BuildResourceModule(resources);
    PutFileText(output, std::string(module.begin(), module.end()));
    ExpectResources(output, resources);
}

TEST(PackerEmbed, AThirtyTwoBitModuleTakesThePackageToo)
{
    // The module writer's output is a 32-bit image, laid out like the i686 setup.exe.
    TTempFolder dir;
    const std::string base = dir.File("base.dll");
    const std::vector<uint8_t> module = BuildResourceModule({{"OTHER", PatternBytes(10, 4)}});
    PutFileText(base, std::string(module.begin(), module.end()));
    const std::string output = dir.File("with-package.dll");
    std::vector<TRcData> resources = SampleResources();
    EmbedResources(base, output, resources);
    // OTHER was already in the base module; adding it to the list after the embedding makes
    // ExpectResources check that it survived.
    resources.push_back({"OTHER", PatternBytes(10, 4)});
    ExpectResources(output, resources);

    // Replacing a resource leaves one of that name.
    const std::string again = dir.File("again.dll");
    EmbedResources(output, again, {{"YB_STORAGE", PatternBytes(9, 5)}});
    TModuleHandle loaded(LoadLibraryExA(again.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(loaded.Valid());
    // The new content is 9 bytes long, so the package embedded earlier would show by its size as
    // well as its bytes.
    EXPECT_EQ(Resource(loaded.Get(), "YB_STORAGE"), PatternBytes(9, 5));
}

TEST(PackerEmbed, AFailedEmbeddingLeavesNoOutput)
{
    TTempFolder dir;
    const std::string notAProgram = dir.File("text.exe");
    PutFileText(notAProgram, "just text, not a program");
    const std::string output = dir.File("out.exe");
    // Two ways of failing are covered: an input that is not a program, and one that does not
    // exist. The output is looked for after each, as a partial program must not stay behind.
    EXPECT_THROW(EmbedResources(notAProgram, output, SampleResources()), EError);
    EXPECT_FALSE(FileExists(output));
    EXPECT_THROW(EmbedResources(dir.File("missing.exe"), output, SampleResources()), EOSError);
    EXPECT_FALSE(FileExists(output));
}

}  // namespace
