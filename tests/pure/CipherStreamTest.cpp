/*
 * Checks decryption by password: on a buffer in memory, in the block that tells whether a password
 * is right, and in a stream that decrypts while it is read. The stream tests take known bytes,
 * encrypt them padded to whole blocks, and read them back through a TDeCryptStream laid over the
 * stored bytes. CopyStreamData then joins such a stream to a target. Small source and target
 * classes stand in for files to make reads fail, to record writes or to take too little.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/qxStream.h"
#include "rtl/Errors.h"
#include "support/TestSupport.h"

namespace {

// Encrypts in one call on a new object, so the chain starts afresh. Only whole blocks change: of
// 20 bytes the last 4 come back as plain text, so callers that need all of it encrypted pad first.
std::vector<uint8_t> EncryptWhole(const std::string& password, std::vector<uint8_t> data)
{
    TBlowfish cipher;
    cipher.SetKey(password);
    cipher.Encrypt(data.data(), static_cast<int32_t>(data.size()));
    return data;
}

// Returns the cipher with its key already set, because the stream takes it over as it is and the
// tests give the stream no password.
std::unique_ptr<TCryptor> KeyedBlowfish(const std::string& password)
{
    auto cipher = TBlowfish::Create();
    cipher->SetKey(password);
    return cipher;
}

// Plain bytes, their encryption padded to whole blocks, and a source stream over it.
struct TEncryptedFixture {
    TEncryptedFixture(size_t plainSize, const std::string& password = "pw")
        : plain(PatternBytes(plainSize, 5)), password(password)
    {
        std::vector<uint8_t> padded = plain;
        // Rounds up to the next multiple of 8: 13 becomes 16, 8 stays 8 and 0 stays 0. Without the
        // padding the last bytes of the data would be stored unencrypted.
        padded.resize((plainSize + 7) / 8 * 8, 0);
        stored = EncryptWhole(password, padded);
        source = std::make_unique<TMemoryStream>(stored);
    }
    // Passes the plain size and not the stored one, so the stream knows where the data ends and
    // the padding begins. The stream reads from the fixture's source, so the fixture must outlive
    // it. A second stream would find the source where the first one left it; open one stream for
    // each fixture.
    TDeCryptStream Open() { return TDeCryptStream(KeyedBlowfish(password), *source, int32_t(plain.size())); }

    std::vector<uint8_t> plain;
    std::string password;
    std::vector<uint8_t> stored;
    std::unique_ptr<TMemoryStream> source;
};

// Makes one read for each size and joins what arrived. Only the count the read returned is added,
// so a size beyond the end is harmless. A failed read marks the test as failed and adds nothing,
// and the loop goes on.
std::vector<uint8_t> ReadPieces(TStream& stream, std::initializer_list<int32_t> sizes)
{
    std::vector<uint8_t> out;
    for (int32_t size : sizes) {
        std::vector<uint8_t> piece(static_cast<size_t>(size));
        const TResult<int32_t> n = stream.Read(piece.data(), size);
        EXPECT_TRUE(Ok(n.Status()));
        out.insert(out.end(), piece.begin(), piece.begin() + (n ? *n : 0));
    }
    return out;
}

TEST(DecryptWithPassword, TransformsOnlyWholeBlocks)
{
    const std::vector<uint8_t> original = PatternBytes(20);
    const std::vector<uint8_t> encrypted = EncryptWhole("pw", original);
    for (int32_t length : {0, 7}) {
        std::vector<uint8_t> copy = encrypted;
        DecryptWithPassword(copy.data(), length, "pw");
        EXPECT_EQ(copy, encrypted) << length;
    }
    std::vector<uint8_t> copy = encrypted;
    DecryptWithPassword(copy.data(), 20, "pw");
    EXPECT_EQ(ToHex(copy.data(), 16), ToHex(original.data(), 16));
    // The tail was never encrypted, so it must not be decrypted either: of 20 bytes, 16 change and
    // 4 stay.
    EXPECT_EQ(ToHex(copy.data() + 16, 4), ToHex(encrypted.data() + 16, 4));
}

// The longest password here has 127 characters and fills the block of 128 together with its
// terminator. Adding one character must spoil the match, and so must a change of case.
TEST(PasswordCheck, AcceptsItsPasswordOnly)
{
    for (const std::string& password : std::vector<std::string>{"Secret", "", "a password longer than one block",
                                       std::string(127, 'p')}) {
        SCOPED_TRACE(password);
        const TPasswordCheckBlock check = MakePasswordCheck(password, 128);
        ASSERT_EQ(check.block.size(), 128u);
        EXPECT_TRUE(PasswordMatchesCheckBlock(check.block.data(), 128, check.length, password));
        EXPECT_FALSE(PasswordMatchesCheckBlock(check.block.data(), 128, check.length, password + "x"));
    }
    const TPasswordCheckBlock check = MakePasswordCheck("Secret", 128);
    EXPECT_FALSE(PasswordMatchesCheckBlock(check.block.data(), 128, check.length, "secret"));
    EXPECT_FALSE(PasswordMatchesCheckBlock(check.block.data(), 128, check.length, "SECRET"));
    EXPECT_FALSE(PasswordMatchesCheckBlock(check.block.data(), 128, check.length, ""));
}

// The password is encrypted with itself as the key, and its terminating zero counts. "Secret"
// takes 6 + 1 = 7 bytes, rounded up to 8, while "12345678" takes 9 and so needs 16.
TEST(PasswordCheck, EncryptsThePasswordWithItsTerminator)
{
    const TPasswordCheckBlock check = MakePasswordCheck("Secret", 128);
    EXPECT_EQ(check.length, 8);
    std::vector<uint8_t> plain(8, 0);
    std::memcpy(plain.data(), "Secret", 6);
    EXPECT_EQ(ToHex(check.block.data(), 8), ToHex(EncryptWhole("Secret", plain)));
    EXPECT_EQ(MakePasswordCheck("12345678", 128).length, 16);
}

TEST(PasswordCheck, ABlockWithoutTerminatorReadsToItsEnd)
{
    // Storage files keep 16 bytes: a password of 16 characters fills the block entirely.
    const std::string password = "0123456789abcdef";
    const TPasswordCheckBlock check = MakePasswordCheck(password, 16);
    // With its terminator the password would need 17 bytes, but the length stays within the block.
    // The comparison must then stop at the end of the block, as no zero marks the end of the text.
    EXPECT_EQ(check.length, 16);
    EXPECT_TRUE(PasswordMatchesCheckBlock(check.block.data(), 16, check.length, password));
    EXPECT_FALSE(PasswordMatchesCheckBlock(check.block.data(), 16, check.length, "0123456789abcdeF"));
}

TEST(DeCryptStream, PlainSizeZeroReadsNothing)
{
    TEncryptedFixture fixture(0);
    TDeCryptStream stream = fixture.Open();
    uint8_t buffer[16];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
}

// The request is far larger than the data, yet the 3 bytes of padding are not delivered. The count
// is 13, and the next read returns 0 for the end.
TEST(DeCryptStream, DeliversExactlyThePlainSize)
{
    TEncryptedFixture fixture(13);
    ASSERT_EQ(fixture.stored.size(), 16u);
    TDeCryptStream stream = fixture.Open();
    std::vector<uint8_t> buffer(61440);
    ASSERT_EQ(stream.Read(buffer.data(), 61440), 13);
    EXPECT_EQ(ToHex(buffer.data(), 13), ToHex(fixture.plain));
    EXPECT_EQ(stream.Read(buffer.data(), 61440), 0);
}

TEST(DeCryptStream, OddReadsEqualOneLargeRead)
{
    TEncryptedFixture fixture(1000);
    TDeCryptStream pieces = fixture.Open();
    // The first read takes 3 bytes of a block of 8, so the stream must keep the other 5 for the
    // next read. The sizes before the last add up to 33, which ends inside a block, and the last
    // read gets the remaining 967. The read of 0 bytes must not disturb what is kept.
    EXPECT_EQ(ToHex(ReadPieces(pieces, {3, 5, 7, 1, 0, 8, 9, 2000})), ToHex(fixture.plain));

    // Needs a fixture of its own, because the reads above have used up the source of the first
    // one.
    TEncryptedFixture again(1000);
    TDeCryptStream whole = again.Open();
    EXPECT_EQ(ToHex(ReadPieces(whole, {5000})), ToHex(fixture.plain));
}

TEST(DeCryptStream, GrowsItsWorkBufferForLargerRequests)
{
    TEncryptedFixture fixture(70000);
    TDeCryptStream stream = fixture.Open();
    // The request grows from 10 bytes to 61440 while decrypted bytes of the second block are still
    // waiting; they must survive the growth. The last read asks for 9000 and gets the 8547 that
    // are left.
    EXPECT_EQ(ToHex(ReadPieces(stream, {10, 61440, 3, 9000})), ToHex(fixture.plain));
}

// The position only limits how much may still be read; it does not move the source or the cipher.
// At position 4 of 13 there are 9 bytes to read, and they are the first 9 of the data. Code that
// seeks and then reads must not expect the bytes of that offset.
TEST(DeCryptStream, SeekMovesOnlyTheBoundingPosition)
{
    TEncryptedFixture fixture(13);
    TDeCryptStream stream = fixture.Open();
    EXPECT_EQ(stream.Seek(0, soEnd), 13);
    EXPECT_EQ(stream.Size(), 13);
    EXPECT_EQ(stream.Seek(-3, soCurrent), 10);
    EXPECT_EQ(stream.Seek(4, soBeginning), 4);
    // Reading from position 4 delivers the stream's next bytes, which are its first ones.
    std::vector<uint8_t> rest = ReadPieces(stream, {100});
    EXPECT_EQ(ToHex(rest), ToHex(fixture.plain.data(), 9));

    // Targets just outside 0 to 13, and origins that are none of the three known ones. Position 13
    // itself is valid, as the seek to the end showed.
    for (auto [offset, origin] : {std::pair<int64_t, int>{14, soBeginning}, {1, soEnd}, {-1, soBeginning},
                                  {0, 3}, {0, -1}}) {
        TError error;
        EXPECT_TRUE(FailsWith(stream.Seek(offset, origin), TErrorKind::StreamError, error))
            << "no error for " << offset << " from " << origin;
        EXPECT_EQ(error.Message, "Read error");
    }
    // A failed seek leaves the position alone.
    EXPECT_EQ(stream.Position(), 13);
}

TEST(DeCryptStream, RefusesWrites)
{
    TEncryptedFixture fixture(8);
    TDeCryptStream stream = fixture.Open();
    EXPECT_TRUE(FailsWith(stream.Write("x", 1), TErrorKind::StreamError));
}

// A source whose reads fail with a file's error.
class TFailingSource : public TStream {
public:
    TResult<int32_t> Read(void*, int32_t) override
    {
        return Raise(TErrorKind::OSError, "Cannot read file \"x\" (5: Input/output error.)", 5);
    }
    TResult<int32_t> Write(const void*, int32_t) override { return WriteNotSupported(); }
    // Accepts every seek, so the error the test sees can only come from the read.
    TResult<int64_t> Seek(int64_t, int) override { return 0; }
};

TEST(DeCryptStream, AFailingSourceFailsTheReadWithItsError)
{
    TFailingSource source;
    TDeCryptStream stream(KeyedBlowfish("pw"), source, 100);
    uint8_t buffer[64];
    TError error;
    EXPECT_TRUE(FailsWith(stream.Read(buffer, sizeof buffer), TErrorKind::OSError, error));
    EXPECT_EQ(error.Code, 5u);
    TMemoryStream target;
    // The copy passes the error of the source on unchanged instead of reporting one of its own.
    // The first read already fails, so nothing has reached the target.
    EXPECT_TRUE(FailsWith(CopyStreamData(stream, target), TErrorKind::OSError, error));
    EXPECT_EQ(error.Code, 5u);
    EXPECT_EQ(target.Size(), 0);
}

// The source is cut to 10 bytes, one whole block and 2 bytes more, while the stream still expects
// 32. The read reports all 32 and no error, so a caller cannot tell from the count that the source
// was short. Only the first 8 bytes are compared, since only that block is complete.
TEST(DeCryptStream, AShortSourceStillDeliversThePlainSize)
{
    TEncryptedFixture fixture(32);
    fixture.source->SetSize(10);
    TDeCryptStream stream = fixture.Open();
    const std::vector<uint8_t> got = ReadPieces(stream, {100});
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(ToHex(got.data(), 8), ToHex(fixture.plain.data(), 8));
}

// A target that records the size of every write it gets.
class TRecordingStream : public TMemoryStream {
public:
    TResult<int32_t> Write(const void* buffer, int32_t count) override
    {
        // Records the size asked for, before the write itself.
        writes.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<int32_t> writes;
};

TEST(CopyStreamData, CopiesEverythingInPiecesAndEndsWithAnEmptyWrite)
{
    const std::vector<uint8_t> data = PatternBytes(130000);
    TMemoryStream source(data);
    TRecordingStream target;
    ASSERT_TRUE(CopyStreamData(source, target));
    EXPECT_EQ(target.Bytes(), data);
    // 130000 bytes are two pieces of 61440 and a rest of 7120. The 0 comes from the read at the
    // end of the source, whose empty result is still written before the copy stops.
    EXPECT_EQ(target.writes, (std::vector<int32_t>{61440, 61440, 7120, 0}));
}

// A target that takes only half of what it is given, as a disk that fills up.
class THalfTakingStream : public TMemoryStream {
public:
    TResult<int32_t> Write(const void* buffer, int32_t count) override { return TMemoryStream::Write(buffer, count / 2); }
};

// The target takes 500 of the 1000 bytes. A short count is not an error of the write itself, so
// the copy has to compare the counts and raise the error.
TEST(CopyStreamData, ATargetThatTakesFewerBytesEndsTheCopyWithAnError)
{
    TMemoryStream source(PatternBytes(1000));
    THalfTakingStream target;
    EXPECT_FALSE(CopyStreamData(source, target));
    EXPECT_TRUE(LastError().Is(TErrorKind::StreamError));
    EXPECT_EQ(LastError().Message, "Stream write error");
}

// 100000 bytes need more than one piece, so the chain of the cipher must carry over from one read
// to the next.
TEST(CopyStreamData, DecryptsAFileThroughTheStream)
{
    TEncryptedFixture fixture(100000, "file password");
    TDeCryptStream stream = fixture.Open();
    TMemoryStream target;
    ASSERT_TRUE(CopyStreamData(stream, target));
    EXPECT_EQ(target.Bytes(), fixture.plain);
}

}  // namespace
