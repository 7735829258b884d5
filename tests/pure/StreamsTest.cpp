/*
 * Checks the byte streams in memory and on disk, and the error state that a failing call leaves
 * behind. The field helpers write and read through a stream's current position, so a test that
 * reads back its own output has to rewind first. A failure is seen as a false result plus an error
 * held for the thread, which the tests then compare by kind, message and system code.
 */
#include <gtest/gtest.h>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace {

TEST(Streams, FieldsAreLittleEndian)
{
    TMemoryStream stream;
    ASSERT_TRUE(Ok(WriteUInt8(stream, 0xAB)));
    ASSERT_TRUE(Ok(WriteUInt16(stream, 0x1234)));
    ASSERT_TRUE(Ok(WriteInt16(stream, -2)));
    ASSERT_TRUE(Ok(WriteUInt32(stream, 0x89ABCDEF)));
    ASSERT_TRUE(Ok(WriteInt32(stream, -1)));
    ASSERT_TRUE(Ok(WriteDouble(stream, 1.5)));
    // The low byte comes first in each field: 0x1234 gives 34 12, -2 gives FE FF, and 1.5, whose
    // bits are 3FF8000000000000, ends in F8 3F.
    EXPECT_EQ(ToHex(stream.Bytes()), "AB3412FEFFEFCDAB89FFFFFFFF000000000000F83F");

    // Writing left the position after the 21 bytes, so the reads need it back at the start.
    ASSERT_TRUE(Ok(stream.SetPosition(0)));
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    double d = 0;
    ASSERT_TRUE(Ok(ReadUInt8(stream, u8)));
    ASSERT_TRUE(Ok(ReadUInt16(stream, u16)));
    ASSERT_TRUE(Ok(ReadInt16(stream, i16)));
    ASSERT_TRUE(Ok(ReadUInt32(stream, u32)));
    ASSERT_TRUE(Ok(ReadInt32(stream, i32)));
    ASSERT_TRUE(Ok(ReadDouble(stream, d)));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(d, 1.5);
    // The reads above used up all 21 bytes, so even one more byte must fail.
    EXPECT_TRUE(FailsWith(ReadUInt8(stream, u8), TErrorKind::StreamError));
    EXPECT_EQ(u8, 0xAB) << "a failed read leaves the field alone";
}

TEST(Streams, ATruncatedFieldFailsInsteadOfReadingPastTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3};
    TReadOnlyMemoryStream stream(bytes, sizeof bytes);
    uint16_t value = 0;
    ASSERT_TRUE(Ok(ReadUInt16(stream, value)));
    EXPECT_EQ(value, 0x0201);
    // One of the three bytes is left, and a two-byte field cannot be made from it.
    TError error;
    EXPECT_TRUE(FailsWith(ReadUInt16(stream, value), TErrorKind::StreamError, error));
    EXPECT_EQ(error.Message, "Stream read error");
}

TEST(Streams, MemoryStreamsSeekReadAndGrow)
{
    TMemoryStream stream;
    ASSERT_TRUE(Ok(stream.WriteBuffer("hello", 5)));
    EXPECT_EQ(stream.Seek(-2, soEnd), 3);
    char two[2];
    ASSERT_TRUE(Ok(stream.ReadBuffer(two, 2)));
    EXPECT_EQ(std::string(two, 2), "lo");
    // At the end, Read reports 0 bytes as a normal result, while the field readers above treat too
    // few bytes as an error.
    EXPECT_EQ(stream.Read(two, 2), 0);
    // A seek may pass the end: the size is still 5 here, and the one-byte write at 10 makes it 11.
    EXPECT_EQ(stream.Seek(10, soBeginning), 10);
    ASSERT_TRUE(Ok(stream.WriteBuffer("!", 1)));
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_TRUE(FailsWith(stream.Seek(-1, soBeginning), TErrorKind::StreamError));
    // 7 is not an origin that Seek accepts, so even an offset of 0 is refused.
    EXPECT_TRUE(FailsWith(stream.Seek(0, 7), TErrorKind::StreamError));
    EXPECT_EQ(stream.Position(), 11) << "a refused seek leaves the position alone";
}

TEST(Streams, ReadOnlyStreamsRefuseWrites)
{
    const char text[] = "abc";
    TReadOnlyMemoryStream stream(text, 3);
    EXPECT_TRUE(FailsWith(stream.Write("x", 1), TErrorKind::StreamError));
    EXPECT_TRUE(FailsWith(stream.WriteBuffer("x", 1), TErrorKind::StreamError));
    EXPECT_EQ(stream.Size(), 3);
}

TEST(Errors, AFailureLeavesItsErrorWithTheThreadUntilTaken)
{
    EXPECT_FALSE(Raise(TErrorKind::OSError, "Cannot open file \"x\"", 2));
    EXPECT_TRUE(LastError().Is(TErrorKind::OSError));
    // Context goes in front and the earlier message into parentheses after it; the code 2 of the
    // first failure is kept.
    EXPECT_FALSE(AddContext("Cannot read the settings"));
    const TError error = TakeError();
    EXPECT_EQ(error.Message, "Cannot read the settings (Cannot open file \"x\")");
    EXPECT_EQ(error.Code, 2u);
    EXPECT_TRUE(LastError().Message.empty());
    // Kinds match in one direction: a decompression error also counts as a stream error, but a
    // stream error is not a decompression error.
    const TError damaged{TErrorKind::DecompressionError, "error", 0};
    const TError unreadable{TErrorKind::StreamError, "error", 0};
    EXPECT_TRUE(damaged.Is(TErrorKind::StreamError));
    EXPECT_FALSE(unreadable.Is(TErrorKind::DecompressionError));
}

TEST(FileStream, WritesReadsAndResizesAFile)
{
    TTempFolder folder;
    const std::string path = folder.File("data.bin");
    const std::vector<uint8_t> data = PatternBytes(100000);
    {
        // The block closes the file before it is opened again for reading.
        TFileStream file;
        ASSERT_TRUE(Ok(file.Open(path, TFileMode::Create)));
        ASSERT_TRUE(Ok(file.WriteBuffer(data.data(), static_cast<int32_t>(data.size()))));
        EXPECT_EQ(file.Size(), 100000);
        // Shrinking keeps the first 1000 bytes, which the second block compares with the start of
        // the pattern.
        ASSERT_TRUE(Ok(file.SetSize(1000)));
    }
    {
        TFileStream file;
        ASSERT_TRUE(Ok(file.Open(path, TFileMode::OpenRead)));
        EXPECT_EQ(file.Size(), 1000);
        std::vector<uint8_t> back(1000);
        ASSERT_TRUE(Ok(file.ReadBuffer(back.data(), 1000)));
        EXPECT_EQ(back, std::vector<uint8_t>(data.begin(), data.begin() + 1000));
        EXPECT_EQ(file.Read(back.data(), 1), 0);
    }
    // Eight characters over 1000 bytes: nothing of the longer old content may remain.
    PutFileText(path, "replaced");
    EXPECT_EQ(ReadFileText(path), "replaced");
}

TEST(FileStream, AMissingFileFailsWithTheSystemCode)
{
    TTempFolder folder;
    TFileStream file;
    TError error;
    EXPECT_TRUE(FailsWith(file.Open(folder.File("missing.bin"), TFileMode::OpenRead), TErrorKind::OSError, error));
    // The code's value depends on the system, so only its presence is checked.
    EXPECT_NE(error.Code, 0u);
    EXPECT_NE(error.Message.find("missing.bin"), std::string::npos);
}

#ifndef _WIN32
// A device that is always full: the write must fail with the system's cause, never report
// fewer bytes and let the caller go on.
TEST(FileStream, AFullDeviceFailsWithTheCause)
{
    TFileStream file;
    // Opening the device succeeds; only the write meets the lack of space, which Linux reports as
    // 28.
    ASSERT_TRUE(Ok(file.Open("/dev/full", TFileMode::OpenReadWrite)));
    const char bytes[100] = {};
    TError error;
    EXPECT_TRUE(FailsWith(file.Write(bytes, sizeof bytes), TErrorKind::OSError, error));
    EXPECT_EQ(error.Message, "Cannot write file \"/dev/full\" (28: No space left on device.)");
}
#endif

}  // namespace
