#include <gtest/gtest.h>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Streams.h"
#include "support/TestSupport.h"

namespace {

TEST(Streams, FieldsAreLittleEndian)
{
    TMemoryStream stream;
    WriteUInt8(stream, 0xAB);
    WriteUInt16(stream, 0x1234);
    WriteInt16(stream, -2);
    WriteUInt32(stream, 0x89ABCDEF);
    WriteInt32(stream, -1);
    WriteDouble(stream, 1.5);
    EXPECT_EQ(ToHex(stream.Bytes()), "AB3412FEFFEFCDAB89FFFFFFFF000000000000F83F");

    stream.SetPosition(0);
    EXPECT_EQ(ReadUInt8(stream), 0xAB);
    EXPECT_EQ(ReadUInt16(stream), 0x1234);
    EXPECT_EQ(ReadInt16(stream), -2);
    EXPECT_EQ(ReadUInt32(stream), 0x89ABCDEFu);
    EXPECT_EQ(ReadInt32(stream), -1);
    EXPECT_EQ(ReadDouble(stream), 1.5);
    EXPECT_THROW(ReadUInt8(stream), EStreamError);
}

TEST(Streams, ATruncatedFieldRaisesInsteadOfReadingPastTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3};
    TReadOnlyMemoryStream stream(bytes, sizeof bytes);
    EXPECT_EQ(ReadUInt16(stream), 0x0201);
    EXPECT_THROW(ReadUInt16(stream), EStreamError);
}

TEST(Streams, MemoryStreamsSeekReadAndGrow)
{
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    EXPECT_EQ(stream.Seek(-2, soEnd), 3);
    char two[2];
    stream.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "lo");
    EXPECT_EQ(stream.Read(two, 2), 0);
    stream.Seek(10, soBeginning);
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    EXPECT_THROW(stream.Seek(0, 7), EStreamError);
}

TEST(Streams, ReadOnlyStreamsRefuseWrites)
{
    const char text[] = "abc";
    TReadOnlyMemoryStream stream(text, 3);
    EXPECT_THROW(stream.Write("x", 1), EStreamError);
    EXPECT_EQ(stream.Size(), 3);
}

TEST(FileStream, WritesReadsAndResizesAFile)
{
    TTempFolder folder;
    const std::string path = folder.File("data.bin");
    const std::vector<uint8_t> data = PatternBytes(100000);
    {
        TFileStream file(path, TFileMode::Create);
        file.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
        EXPECT_EQ(file.Size(), 100000);
        file.SetSize(1000);
    }
    {
        TFileStream file(path, TFileMode::OpenRead);
        EXPECT_EQ(file.Size(), 1000);
        std::vector<uint8_t> back(1000);
        file.ReadBuffer(back.data(), 1000);
        EXPECT_EQ(back, std::vector<uint8_t>(data.begin(), data.begin() + 1000));
        EXPECT_EQ(file.Read(back.data(), 1), 0);
    }
    WriteFileText(path, "replaced");
    EXPECT_EQ(ReadFileText(path), "replaced");
}

TEST(FileStream, AMissingFileRaisesWithTheSystemCode)
{
    TTempFolder folder;
    try {
        TFileStream file(folder.File("missing.bin"), TFileMode::OpenRead);
        FAIL() << "opened a missing file";
    } catch (const EOSError& error) {
        EXPECT_NE(error.Code(), 0u);
        EXPECT_NE(std::string(error.what()).find("missing.bin"), std::string::npos);
    }
}

#ifndef _WIN32
// A device that is always full: the write must raise with the system's cause, never report
// fewer bytes and let the caller go on.
TEST(FileStream, AFullDeviceRaisesWithTheCause)
{
    TFileStream file("/dev/full", TFileMode::OpenReadWrite);
    const char bytes[100] = {};
    try {
        file.Write(bytes, sizeof bytes);
        FAIL() << "the write went through";
    } catch (const EOSError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write file \"/dev/full\" (28: No space left on device.)");
    }
}
#endif

}  // namespace
