// Files encoded ahead of the writer on several threads: the same bytes as one thread makes,
// taken in the package's order, within the budget, and a file's error reaches the writer
// at that file.
#include <gtest/gtest.h>

#include "ParallelEncoder.h"
#include "PackageWriter.h"
#include "rtl/Errors.h"
#include "ToolErrors.h"
#include "support/TestSupport.h"

namespace {

// Random files, which are stored as they are, and files of a short piece over and over,
// which zlib shrinks.
void FillWithFiles(TPackageContent& content, const std::string& password)
{
    content.messages = DefaultMessages();
    content.password = password;
    for (uint32_t i = 0; i < 40; ++i) {
        TPackFile file;
        file.name = "file" + std::to_string(i);
        file.data = PatternBytes(i * 977 % 9000 + (i % 7 == 0 ? 20000 : 0), i);
        if (i % 2 == 0)
            for (size_t k = 50; k < file.data.size(); ++k)
                file.data[k] = file.data[k % 50];
        file.compress = i % 5 != 0;
        file.level = i % 3 == 0 ? 9 : -1;
        content.files.push_back(file);
    }
}

TEST(PackerParallel, EveryThreadCountGivesTheSamePackage)
{
    for (const std::string password : {"", "pw"}) {
        SCOPED_TRACE(password);
        TPackageContent serial;
        FillWithFiles(serial, password);
        serial.threads = 0;
        const std::vector<uint8_t> expected = BuildPackage(serial);
        // Both forms are in it: zlib's streams of the repeated pieces, the random bytes as they are.
        for (size_t i = 0; i < serial.files.size(); ++i)
            EXPECT_EQ(serial.header.Files[i]->Compressed, i % 2 == 0 && serial.files[i].compress) << i;
        for (int threads : {1, 2, 5}) {
            TPackageContent parallel;
            FillWithFiles(parallel, password);
            parallel.threads = threads;
            EXPECT_EQ(BuildPackage(parallel), expected) << threads;
        }
    }
}

TEST(PackerParallel, FilesLargerThanTheBudgetAreLeftToTheWriter)
{
    TPackageContent content;
    FillWithFiles(content, "pw");
    TParallelEncoder encoder(content.files, content.password, content.compressionLevel, 3, 10000);
    size_t byThreads = 0;
    for (size_t i = 0; i < content.files.size(); ++i) {
        std::vector<uint8_t> stored;
        TFileInfo entry;
        const bool taken = encoder.Take(i, stored, entry);
        EXPECT_EQ(taken, content.files[i].data.size() <= 10000) << i;
        if (!taken)
            continue;
        ++byThreads;
        TFileInfo expected;
        EXPECT_EQ(stored, EncodeFile(content.files[i], "pw", 6, expected)) << i;
        EXPECT_EQ(entry.StoredSize, expected.StoredSize);
        EXPECT_EQ(entry.CipherSize, expected.CipherSize);
        EXPECT_EQ(entry.ExtractedSize, expected.ExtractedSize);
    }
    EXPECT_GT(byThreads, 10u);
}

TEST(PackerParallel, TheWriterWaitingForAFileLeftToItIsWokenUp)
{
    // Every file is over the budget: the threads hand them all to the writer and end, and a
    // writer already waiting for the first one must hear of it.
    TPackageContent content;
    content.files.push_back({"a", PatternBytes(100, 1), true, -1});
    content.files.push_back({"b", PatternBytes(100, 2), true, -1});
    for (int round = 0; round < 300; ++round) {
        TParallelEncoder encoder(content.files, content.password, content.compressionLevel, 2, 10);
        std::vector<uint8_t> stored;
        TFileInfo entry;
        ASSERT_FALSE(encoder.Take(0, stored, entry));
        ASSERT_FALSE(encoder.Take(1, stored, entry));
    }
}

TEST(PackerParallel, AFileThatCannotBeReadFailsAtItsPlace)
{
    TPackageContent content;
    FillWithFiles(content, "");
    content.files[7].data.clear();
    content.files[7].sourcePath = "/nonexistent/folder/file.bin";
    content.files[7].sourceSize = 10;
    TParallelEncoder encoder(content.files, content.password, content.compressionLevel, 2, 1 << 20);
    for (size_t i = 0; i < 7; ++i) {
        std::vector<uint8_t> stored;
        TFileInfo entry;
        encoder.Take(i, stored, entry);
    }
    std::vector<uint8_t> stored;
    TFileInfo entry;
    try {
        encoder.Take(7, stored, entry);
        ADD_FAILURE() << "a missing file was encoded";
    } catch (const EError& error) {
        EXPECT_NE(std::string(error.what()).find("file.bin"), std::string::npos) << error.what();
    }
    // Leaving with threads still at work stops them.
}

}  // namespace
