// The extraction loop run in this process with a recording stand-in for the progress dialog,
// and its error prompt answered as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "setup/win/ybExtractSLComp.h"
#include "setup/ybTypes.h"
#include "run/RunContext.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"

namespace {

class TRecordingProgress : public TProgressTarget {
public:
    bool SetPosition(int percent) override
    {
        positions.push_back(percent);
        return !cancelAt || static_cast<int>(positions.size()) < cancelAt;
    }
    void CloseProgress(bool success) override { closed.push_back(success); }

    std::vector<int> positions;
    std::vector<bool> closed;
    int cancelAt = 0;  // answer false at this call (1-based); 0: never
};

// The bar's positions of a completed extraction: steps, then 95 while the minimum time of
// 1.2 s runs out, then 100. An extraction that took the minimum time all by itself (a busy
// machine) has no time left to show 95 for.
void ExpectFinishedPositions(const std::vector<int>& positions, std::vector<int> steps, DWORD tookMs)
{
    std::vector<int> waited = steps;
    waited.insert(waited.end(), {95, 100});
    steps.push_back(100);
    if (tookMs < 1200)
        EXPECT_EQ(positions, waited);
    else
        EXPECT_TRUE(positions == waited || positions == steps) << ::testing::PrintToString(positions);
}

// An extractor over an in-memory package whose files go below a temporary folder.
class ExtractLoopTest : public ::testing::Test {
protected:
    void Load(std::vector<TPackFile> files)
    {
        TPackageContent content;
        content.messages = DefaultMessages();
        content.files = std::move(files);
        package_ = BuildPackage(content);
        stream_ = std::make_unique<TReadOnlyMemoryStream>(package_.data(), static_cast<int64_t>(package_.size()));
        extractor_ = TYBExtractor::Create<TYBExtractorSLComp>(run_);
        ASSERT_TRUE(Ok(extractor_->LoadPackage(*stream_)));
        extractor_->ChooseTargetFolder(temp_.Path());
    }
    std::string Target(const std::string& name) const { return temp_.File(name); }

    TTempFolder temp_;
    TRunContext run_;
    std::vector<uint8_t> package_;
    std::unique_ptr<TReadOnlyMemoryStream> stream_;
    std::unique_ptr<TYBExtractorSLComp> extractor_;
    TRecordingProgress progress_;
};

std::vector<TPackFile> NumberedFiles(int count)
{
    std::vector<TPackFile> files;
    for (int i = 0; i < count; ++i)
        files.push_back({"file" + std::to_string(i) + ".bin", CompressibleBytes(100 + i, i), i % 2 == 0, -1});
    return files;
}

TEST_F(ExtractLoopTest, EightEntriesMoveTheBarInRoundedSteps)
{
    Load(NumberedFiles(8));
    const DWORD start = GetTickCount();
    EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    // Half a step first, then one step per entry, then 95 while the minimum time runs out.
    ExpectFinishedPositions(progress_.positions, {6, 12, 25, 38, 50, 62, 75, 88, 100}, GetTickCount() - start);
    EXPECT_EQ(progress_.closed, std::vector<bool>{true});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReadFileText(Target("file" + std::to_string(i) + ".bin")).size(), size_t(100 + i));
}

// The loop keeps one buffer for the entries' stored bytes: a smaller entry after a larger one
// must come out as exactly its own bytes, stored or compressed, and an empty one as nothing.
TEST_F(ExtractLoopTest, EntriesAfterALargerOneHoldOnlyTheirOwnBytes)
{
    const std::vector<TPackFile> files = {
        {"large.bin", PatternBytes(300000, 1), false, -1},  {"small.bin", PatternBytes(1000, 2), false, -1},
        {"packed.bin", PatternBytes(200000, 3), true, -1},  {"empty.bin", {}, true, -1},
        {"tiny.bin", PatternBytes(7, 4), true, -1},         {"larger.bin", PatternBytes(400000, 5), false, -1},
    };
    Load(files);
    EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    EXPECT_EQ(progress_.closed, std::vector<bool>{true});
    for (const TPackFile& file : files)
        EXPECT_EQ(ReadFileText(Target(file.name)), std::string(file.data.begin(), file.data.end())) << file.name;
}

TEST_F(ExtractLoopTest, CancelStopsAfterTheEntryBeingWritten)
{
    Load(NumberedFiles(4));
    progress_.cancelAt = 3;  // the answer after the second entry
    EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    EXPECT_EQ(progress_.positions, (std::vector<int>{12, 25, 50}));
    EXPECT_EQ(progress_.closed, std::vector<bool>{false});
    EXPECT_TRUE(FileExists(Target("file1.bin")));
    EXPECT_FALSE(FileExists(Target("file2.bin")));
}

TEST_F(ExtractLoopTest, AnEmptyTableFinishesAtOnce)
{
    Load({});
    const DWORD start = GetTickCount();
    EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    ExpectFinishedPositions(progress_.positions, {50}, GetTickCount() - start);
    EXPECT_EQ(progress_.closed, std::vector<bool>{true});
}

// Answers the extraction error prompt with button after running prepare, keeping its texts.
struct TPromptAnswer {
    int button;
    std::function<void()> prepare;
    std::string texts;
};

void AnswerPrompts(std::vector<TPromptAnswer>& answers)
{
    for (TPromptAnswer& answer : answers) {
        HWND box = WaitForOwnWindow("Error");
        if (!box)
            return;
        answer.texts = ChildTexts(box);
        if (answer.prepare)
            answer.prepare();
        PostMessageA(box, WM_COMMAND, answer.button, 0);
        // Wait for this box to go before looking for the next one.
        for (int i = 0; i < 200 && IsWindow(box); ++i)
            Sleep(10);
    }
}

TEST_F(ExtractLoopTest, IgnoreSkipsExactlyTheFailingEntry)
{
    std::vector<TPackFile> files = NumberedFiles(3);
    files[1].name = "blocked\\file1.bin";
    Load(files);
    PutFileText(Target("blocked"), "a file where a folder should be");
    std::vector<TPromptAnswer> answers{{IDIGNORE, nullptr, ""}};
    const DWORD start = GetTickCount();
    {
        TUserThread user([&] { AnswerPrompts(answers); });
        EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    }
    const DWORD took = GetTickCount() - start;
    EXPECT_NE(answers[0].texts.find("Cannot write to file:\r\n\"" + Target("blocked\\file1.bin") + "\""),
              std::string::npos)
        << answers[0].texts;
    EXPECT_NE(answers[0].texts.find("Retry"), std::string::npos) << answers[0].texts;
    const std::vector<uint8_t> third = CompressibleBytes(102, 2);
    EXPECT_EQ(ReadFileText(Target("file2.bin")), std::string(third.begin(), third.end()));
    // The ignored entry moves the bar no further.
    ExpectFinishedPositions(progress_.positions, {17, 33, 100}, took);
    // The run goes on, but did not install the package as it is: a problem in the log.
    EXPECT_EQ(run_.MaxLogSeverity(), 8);
    EXPECT_NE(run_.SetupLog().find("Skipped (Ignore): \"" + Target("blocked\\file1.bin") + "\""),
              std::string::npos)
        << run_.SetupLog();
    EXPECT_EQ(progress_.closed, std::vector<bool>{true});
}

TEST_F(ExtractLoopTest, RetryHandlesTheEntryAgain)
{
    std::vector<TPackFile> files = NumberedFiles(2);
    files[0].name = "blocked\\file0.bin";
    Load(files);
    PutFileText(Target("blocked"), "in the way");
    std::vector<TPromptAnswer> answers{{IDRETRY, [&] { RemoveFile(Target("blocked")); }, ""}};
    {
        TUserThread user([&] { AnswerPrompts(answers); });
        EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    }
    const std::vector<uint8_t> expected = CompressibleBytes(100, 0);
    EXPECT_EQ(ReadFileText(Target("blocked\\file0.bin")), std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(FileExists(Target("file1.bin")));
    EXPECT_EQ(progress_.closed, std::vector<bool>{true});
}

TEST_F(ExtractLoopTest, AfterItsDataWasTakenAnEntryCanOnlyEndTheRun)
{
    Load(NumberedFiles(2));
    // Damage the first entry's compressed data in the package itself.
    const TFileInfo& first = *extractor_->Header->Files[0];
    package_[static_cast<size_t>(*stream_->Position()) + static_cast<size_t>(first.StoredSize) / 2] ^= 0xFF;
    std::vector<TPromptAnswer> answers{{IDOK, nullptr, ""}};
    {
        TUserThread user([&] { AnswerPrompts(answers); });
        EXPECT_TRUE(Ok(extractor_->ExtractFiles(&progress_)));
    }
    EXPECT_EQ(answers[0].texts.find("Retry"), std::string::npos) << answers[0].texts;
    EXPECT_NE(answers[0].texts.find("Cancel"), std::string::npos) << answers[0].texts;
    EXPECT_FALSE(FileExists(Target("file1.bin")));
    EXPECT_EQ(progress_.closed, std::vector<bool>{false});
}

}  // namespace
