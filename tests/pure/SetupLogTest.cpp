/*
 * Pins down the text of the setup log, the form of strings in a stream and the creation of nested
 * folders. Log messages go through a run context, which gathers the text and the highest severity;
 * the strings are written to a memory stream, rewound and read back in the same order. The folders
 * are real ones below a temporary folder.
 */
#include <gtest/gtest.h>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "run/RunContext.h"
#include "setup/ybUtils.h"
#include "support/TestSupport.h"

namespace {

// Each test gets a fixture of its own, so the log starts empty and the highest severity at 0.
class SetupLogTest : public ::testing::Test {
protected:
    TRunContext run_;
};

const std::string kSeparator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";

TEST_F(SetupLogTest, WritesTheLayoutByteForByte)
{
    // The log's first line holds the time of its creation. The clock may move on while the
    // messages are logged, so the time before and the time after are both accepted.
    const std::string before = LocalDateTimeText();
    EXPECT_TRUE(Ok(run_.LogMessage(0, "Welcome Message Code 262", "Hello\r\nWorld")));
    // A path is logged as it stands: its "\n" after a backslash is no line break.
    EXPECT_TRUE(Ok(run_.LogMessage(0, "Setup Message Code 261", "C:\\pImm\\new.txt \\\\nohost\\share")));
    const std::string after = LocalDateTimeText();

    const std::string body = kSeparator + "Hidden Message (Welcome Message Code 262): \r\n\r\nHello\r\nWorld" +
                             kSeparator + "Hidden Message (Setup Message Code 261): \r\n\r\nC:\\pImm\\new.txt \\\\nohost\\share";
    EXPECT_TRUE(run_.SetupLog() == "Created on " + before + body || run_.SetupLog() == "Created on " + after + body) << run_.SetupLog();
    EXPECT_EQ(run_.MaxLogSeverity(), 0);
}

TEST_F(SetupLogTest, AProblemIsLoggedThenAbortsTheRun)
{
    EXPECT_TRUE(Ok(run_.LogMessage(0, "First", "informs")));
    // Severity 8 makes the call fail, but the text must be in the log by then, as the tail below
    // shows.
    EXPECT_TRUE(FailsWith(run_.LogMessage(8, "Initialization Code 258", "Error"), TErrorKind::SilentAbort));
    EXPECT_EQ(run_.MaxLogSeverity(), 8);
    const std::string tail = kSeparator + "Error (Initialization Code 258): \r\n\r\nError";
    // Without this check a log that is too short would make the subtraction below wrap around.
    ASSERT_GE(run_.SetupLog().size(), tail.size());
    EXPECT_EQ(run_.SetupLog().substr(run_.SetupLog().size() - tail.size()), tail);
    EXPECT_TRUE(Ok(run_.LogMessage(0, "Later", "text")));
    // A later message of severity 0 does not lower the maximum.
    EXPECT_EQ(run_.MaxLogSeverity(), 8);
}

TEST(StreamStrings, AreLengthPrefixed)
{
    TMemoryStream stream;
    ASSERT_TRUE(Ok(WriteStreamString(stream, "")));
    ASSERT_TRUE(Ok(WriteStreamString(stream, "abc")));
    ASSERT_TRUE(Ok(WriteStreamString(stream, std::string(65537, 'z'))));
    // The length is 16 bits, low byte first. 65537 leaves 1 after division by 65536, so one "z"
    // follows the prefix 0100.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().begin() + 9)), "00000300616263" "0100");
    EXPECT_EQ(stream.Size(), 2 + 5 + 2 + 1);
    ASSERT_TRUE(Ok(stream.SetPosition(0)));
    // Starts with a value, to show that reading an empty string clears it.
    std::string text = "x";
    ASSERT_TRUE(Ok(ReadStreamString(stream, text)));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(Ok(ReadStreamString(stream, text)));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(Ok(ReadStreamString(stream, text)));
    EXPECT_EQ(text, "z");
    EXPECT_TRUE(FailsWith(ReadStreamString(stream, text), TErrorKind::StreamError));

    // The prefix promises 5 bytes and just 2 follow.
    const uint8_t truncated[] = {5, 0, 'a', 'b'};
    TReadOnlyMemoryStream shortStream(truncated, sizeof truncated);
    EXPECT_TRUE(FailsWith(ReadStreamString(shortStream, text), TErrorKind::StreamError));
}

TEST(Folders, CreateFolderTreeBuildsMissingParents)
{
    TTempFolder temp;
    const std::string a = temp.File("A");
    ASSERT_TRUE(CreateFolder(a));
    EXPECT_TRUE(CreateFolderTree(a + "\\B\\C"));
    EXPECT_TRUE(FolderExists(a + "\\B"));
    EXPECT_TRUE(FolderExists(a + "\\B\\C"));
    // A tree that already exists counts as success, also with a backslash at the end.
    EXPECT_TRUE(CreateFolderTree(a + "\\B\\C\\"));
    EXPECT_FALSE(CreateFolderTree(""));
    PutFileText(a + "\\file", "x");
    // A file stands where a parent folder is needed.
    EXPECT_FALSE(CreateFolderTree(a + "\\file\\D"));
}

}  // namespace
