// The package in a copy of setup.exe and in a resource-only module, as the setup program
// finds it: LoadLibraryEx as a data file, then the RCDATA resource by name.
#include <gtest/gtest.h>

#include <windows.h>

#include "Embed.h"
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
    TResourceStream stream(module, name);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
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
    content.password = "pw";
    content.header.Flags = pfSilent | pfCustomDialogs;
    content.files.push_back({"a.txt", PatternBytes(50000, 1), true, -1});
    content.files.push_back({"sub\\b.bin", PatternBytes(1001, 2), false, -1});
    return {{"YB_STORAGE", BuildPackage(content)}, {"DIALOGS", CompressData(PatternBytes(4000, 3), 6)}};
}

// What the setup program sees of the module, and what the pure reader sees of its file.
void ExpectResources(const std::string& path, const std::vector<TRcData>& resources)
{
    TModuleHandle module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.Valid()) << path << " " << GetLastError();
    const std::vector<uint8_t> file = FileBytes(path);
    for (const TRcData& resource : resources) {
        SCOPED_TRACE(resource.name);
        EXPECT_EQ(Resource(module.Get(), resource.name), resource.data);
        EXPECT_NE(FindResourceExA(module.Get(), RT_RCDATA, resource.name.c_str(),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
                  nullptr);
        TResourceSpan span;
        ASSERT_TRUE(FindRcData(file, resource.name, span));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(span.offset),
                                       file.begin() + static_cast<long>(span.offset + span.size)),
                  resource.data);
    }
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
    WriteFileText(output, std::string(module.begin(), module.end()));
    ExpectResources(output, resources);
}

TEST(PackerEmbed, AThirtyTwoBitModuleTakesThePackageToo)
{
    // The module writer's output is a 32-bit image, laid out like the i686 setup.exe.
    TTempFolder dir;
    const std::string base = dir.File("base.dll");
    const std::vector<uint8_t> module = BuildResourceModule({{"OTHER", PatternBytes(10, 4)}});
    WriteFileText(base, std::string(module.begin(), module.end()));
    const std::string output = dir.File("with-package.dll");
    std::vector<TRcData> resources = SampleResources();
    EmbedResources(base, output, resources);
    resources.push_back({"OTHER", PatternBytes(10, 4)});
    ExpectResources(output, resources);

    // Replacing a resource leaves one of that name.
    const std::string again = dir.File("again.dll");
    EmbedResources(output, again, {{"YB_STORAGE", PatternBytes(9, 5)}});
    TModuleHandle loaded(LoadLibraryExA(again.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(loaded.Valid());
    EXPECT_EQ(Resource(loaded.Get(), "YB_STORAGE"), PatternBytes(9, 5));
}

TEST(PackerEmbed, AFailedEmbeddingLeavesNoOutput)
{
    TTempFolder dir;
    const std::string notAProgram = dir.File("text.exe");
    WriteFileText(notAProgram, "just text, not a program");
    const std::string output = dir.File("out.exe");
    EXPECT_THROW(EmbedResources(notAProgram, output, SampleResources()), EOSError);
    EXPECT_FALSE(FileExists(output));
    EXPECT_THROW(EmbedResources(dir.File("missing.exe"), output, SampleResources()), EOSError);
    EXPECT_FALSE(FileExists(output));
}

}  // namespace
