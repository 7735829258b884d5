// What the packer reads: files that change while they are packed, inputs that never end or
// are far too large, packages listed piece by piece, and an output inside the folder packed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Embed.h"
#include "PackLoader.h"
#include "PackageLister.h"
#include "ToolErrors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "setup/ybHeader.h"
#include "support/AllocationMeter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

template <typename TAction>
std::string ErrorOf(TAction action)
{
    try {
        action();
    } catch (const EError& error) {
        return error.Message();
    }
    return "accepted";
}

// Bytes in memory read back at most piece bytes at a time, as a file may deliver them.
class TPiecewiseStream : public TReadOnlyMemoryStream {
public:
    TPiecewiseStream(const std::vector<uint8_t>& bytes, int32_t piece)
        : TReadOnlyMemoryStream(bytes.data(), static_cast<int64_t>(bytes.size())), piece_(piece)
    {
    }
    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        return TReadOnlyMemoryStream::Read(buffer, std::min(count, piece_));
    }

private:
    int32_t piece_;
};

// The file read while it is packed holds other bytes than it had when it was opened: it
// shrank or grew, which the reads alone tell.
TEST(PackerInput, AFileGivesExactlyTheBytesItHadWhenItWasOpened)
{
    const struct {
        const char* name;
        size_t bytes;      // what the reads give
        int64_t opened;    // the size when it was opened
        int32_t piece;     // the most one read gives
        const char* refusal;
    } cases[] = {
        {"whole", 150000, 150000, 1 << 20, ""},
        {"whole, in small reads", 150000, 150000, 1000, ""},
        {"empty", 0, 0, 1 << 20, ""},
        {"shrank", 140000, 150000, 1 << 20, "it had 150000 bytes when it was opened, and only 140000 could be read"},
        {"shrank to nothing", 0, 150000, 1000, "and only 0 could be read"},
        {"grew by a byte", 150001, 150000, 1 << 20, "it had 150000 bytes when it was opened, and more could be read"},
        {"grew from nothing", 10, 0, 1 << 20, "it had 0 bytes when it was opened, and more could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = PatternBytes(c.bytes, 4);
        TPiecewiseStream source(bytes, c.piece);
        TMemoryStream sink;
        const std::string error = ErrorOf([&] { CopySourceBytes(source, c.opened, "files/data.bin", sink); });
        if (!*c.refusal) {
            EXPECT_EQ(error, "accepted");
            EXPECT_EQ(sink.Bytes(), bytes);
            continue;
        }
        EXPECT_TRUE(Has(error, "files/data.bin changed while it was packed: ") && Has(error, c.refusal)) << error;
        // A file that grew is not read on and on.
        EXPECT_LE(*sink.Size(), c.opened);
    }
}

class PackerInputs : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(dir_.File(name)).parent_path());
        PutFileText(dir_.File(name), bytes);
    }
    std::string LoadError(const std::string& manifest)
    {
        Write("manifest.ini", manifest);
        try {
            LoadManifest(dir_.File("manifest.ini"));
        } catch (const EError& error) {
            return error.Message();
        }
        return "accepted";
    }
    std::vector<std::string> PackedNames(const TManifest& manifest)
    {
        std::vector<std::string> names;
        for (const TPackFile& file : manifest.content.files)
            names.push_back(file.name);
        return names;
    }

    TTempFolder dir_;
};

// A file that changes between the listing of the files and its packing fails the build at
// it, whoever reads it, and the output keeps what it held.
TEST_F(PackerInputs, AFileThatChangedLeavesNothingWritten)
{
    const std::string output = dir_.File("out.pkg");
    for (int threads : {0, 2}) {
        for (size_t now : {size_t(90000), size_t(110000)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(now) + " bytes now");
            Write("files/data.bin", Text(PatternBytes(100000, 5)));
            Write("manifest.ini", "[Files]\nfiles/readme.txt\nfiles/data.bin\n");
            Write("files/readme.txt", "read me");
            PutFileText(output, "earlier output");
            std::unique_ptr<TManifest> manifest = LoadManifest(dir_.File("manifest.ini"), output);
            manifest->content.threads = threads;
            Write("files/data.bin", Text(PatternBytes(now, 5)));
            const std::string error =
                ErrorOf([&] { WriteResourceFile(output, PackageResources(*manifest)[0]); });
            EXPECT_TRUE(Has(error, "Cannot write " + output + ": ") &&
                        Has(error, "data.bin changed while it was packed: it had 100000 bytes when the files were "
                                   "listed and " + std::to_string(now) + " when it was opened"))
                << error;
            EXPECT_EQ(ReadFileText(output), "earlier output");
            EXPECT_FALSE(FileExists(PartFile(output)));
        }
    }
}

// The manifest and the texts it names are read whole: a device that never ends, or a file
// far larger than any such text, is refused, naming it.
TEST_F(PackerInputs, TextsLargerThanTheirLimitAreRefused)
{
    const std::string huge = dir_.File("huge.txt");
    PutFileText(huge, "");
    fs::resize_file(huge, static_cast<uintmax_t>(kMaxTextFile) + 1);  // sparse where the system can
    PutFileText(dir_.File("fits.txt"), std::string(1000, 'x'));
    const struct {
        const char* name;
        std::string manifestPath;  // "" for manifest.ini with the text below
        std::string manifest;
        std::string message;
    } cases[] = {
        {"a huge manifest", huge, "", huge + ": cannot read the manifest: " + huge + " is larger than 16 MiB"},
#ifndef _WIN32
        {"an endless manifest", "/dev/zero", "", "/dev/zero: cannot read the manifest: /dev/zero is larger than 16 MiB"},
#endif
        {"a huge license", "", "\n[Messages]\nLicenseFile = huge.txt\n", "manifest.ini(3): " + huge + " is larger than 16 MiB"},
        {"a huge description", "", "[Setup]\nComponentInf = huge.txt\n", "manifest.ini(2): " + huge + " is larger than 16 MiB"},
        {"a license that fits", "", "[Messages]\nLicenseFile = fits.txt\n", "accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        if (c.manifestPath.empty()) {
            error = LoadError(c.manifest);
        } else {
            try {
                LoadManifest(c.manifestPath);
                error = "accepted";
            } catch (const EManifestError& e) {
                error = e.Message();
            }
        }
        EXPECT_TRUE(Has(error, c.message)) << error;
    }
}

// A package's bytes made up as they are read: a head, then size - head.size() bytes of
// filler. Stands for a package file of any size without the disk or the memory.
class TMadeUpPackage : public TGeneratedStream {
public:
    TMadeUpPackage(std::vector<uint8_t> head, int64_t size, uint8_t filler = 0)
        : TGeneratedStream(size), head_(std::move(head)), filler_(filler)
    {
    }

protected:
    void Generate(int64_t offset, uint8_t* out, int32_t n) override
    {
        for (int32_t i = 0; i < n; ++i, ++offset)
            out[i] = offset < static_cast<int64_t>(head_.size()) ? head_[static_cast<size_t>(offset)] : filler_;
    }

private:
    std::vector<uint8_t> head_;
    uint8_t filler_;
};

// The head of a package whose only entry is stored as it is, size bytes.
std::vector<uint8_t> StoredEntryHead(int32_t size)
{
    TYBHeaderSL header;
    auto entry = std::make_unique<TFileInfo>();
    entry->Name = "big.bin";
    entry->ExtractedSize = entry->StoredSize = size;
    header.Files.push_back(std::move(entry));
    TMemoryStream stream;
    EXPECT_TRUE(Ok(header.SaveBase(stream)));
    EXPECT_TRUE(Ok(header.SaveExtension(stream)));
    std::string table;
    for (const std::string& line : DefaultMessages())
        table += line + "\r\n";
    EXPECT_TRUE(Ok(WriteStreamString(stream, table)));
    return stream.Bytes();
}

// Listing reads the header, the tables and each entry in pieces: what it holds does not
// depend on the package's size, nor on what damaged counts claim.
TEST(PackerList, MemoryDoesNotGrowWithThePackage)
{
    const int32_t entrySize = 256 << 20;
    std::vector<uint8_t> head = StoredEntryHead(entrySize);
    {
        TMadeUpPackage package(head, static_cast<int64_t>(head.size()) + entrySize);
        TAllocationMeter meter;
        const TPackageReport report = DescribePackage(package, "");
        EXPECT_LT(meter.Peak(), 1 << 20);
        EXPECT_EQ(report.problems, 0) << report.text;
        EXPECT_TRUE(Has(report.text, "  0     -1      268435456   268435456   0           no          no         ok     "
                                     "big.bin\n"))
            << report.text;
    }
    // A head counting two billion target folders, each an empty string of the three
    // gigabytes that follow: two bytes of the file each, far more in memory.
    TYBHeaderSL damaged;
    TMemoryStream start;
    ASSERT_TRUE(Ok(damaged.SaveBase(start)));
    ASSERT_TRUE(Ok(WriteInt16(start, -1)));
    ASSERT_TRUE(Ok(WriteInt16(start, -1)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Ok(WriteStreamString(start, "")));
    ASSERT_TRUE(Ok(WriteInt32(start, INT32_MAX)));
    TMadeUpPackage hostile(start.Bytes(), int64_t(3) << 30);
    TAllocationMeter meter;
    const std::string error = ErrorOf([&] { DescribePackage(hostile, ""); });
    EXPECT_LT(meter.Peak(), 1 << 20);
    EXPECT_TRUE(Has(error, "would take more than 64 MiB of memory")) << error;
}

// An output inside a folder taken whole is left out of the package (it would carry the
// last build into this one), as is the unfinished file written beside it; each is told.
TEST_F(PackerInputs, TheOutputInsideTheFolderIsLeftOut)
{
    Write("product/a.txt", "a");
    Write("product/sub/b.txt", "b");
    const struct {
        const char* name;
        std::vector<std::string> present;  // files made before the build, below the folder
        std::string output;                // relative to the test's folder
        bool manifest;                     // a manifest's folder line, else --folder
        std::vector<std::string> leftOut;
    } cases[] = {
        {"the last build", {"product/setup.exe"}, "product/setup.exe", false, {"product/setup.exe"}},
        {"the first build", {}, "product/setup.exe", false, {}},
        {"the unfinished file", {"product/setup.exe.part"}, "product/setup.exe", false, {"product/setup.exe.part"}},
        {"in a subfolder, by a manifest", {"product/sub/out.dll"}, "product/sub/out.dll", true, {"product/sub/out.dll"}},
        {"named another way", {"product/setup.exe"}, "product/sub/../setup.exe", false, {"product/setup.exe"}},
        {"outside the folder", {"setup.exe"}, "setup.exe", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : c.present)
            Write(file, "an earlier build");
        const std::string output = dir_.File(c.output);
        std::unique_ptr<TManifest> manifest;
        if (c.manifest) {
            Write("manifest.ini", "[Files]\nproduct/\n");
            manifest = LoadManifest(dir_.File("manifest.ini"), output);
        } else {
            TFolderOptions options;
            options.folder = dir_.File("product");
            options.product = "P";
            options.output = output;
            manifest = FolderManifest(options);
        }
        EXPECT_EQ(PackedNames(*manifest), (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
        std::vector<std::string> leftOut;
        for (const TManifest::TLeftOut& file : manifest->leftOut)
            leftOut.push_back(fs::path(file.path).lexically_relative(dir_.Path()).generic_string());
        EXPECT_EQ(leftOut, c.leftOut);
        for (const std::string& file : c.present)
            fs::remove(dir_.File(file));
    }
#ifndef _WIN32
    // A link to the output is the output.
    Write("product/setup.exe", "an earlier build");
    fs::create_symlink("setup.exe", dir_.File("product/link.exe"));
    TFolderOptions options;
    options.folder = dir_.File("product");
    options.product = "P";
    options.output = dir_.File("product/setup.exe");
    EXPECT_EQ(PackedNames(*FolderManifest(options)), (std::vector<std::string>{"a.txt", "sub\\b.txt"}));
#endif
}

}  // namespace
