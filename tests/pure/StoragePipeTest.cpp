// The filter chain of storage members: window stream, scrambler, pipeline, FIFO queue,
// and the zlib and Blowfish filters.
#include <gtest/gtest.h>

#include <zlib.h>

#include <deque>

#include "pure/StorageTestSupport.h"
#include "crypto/qxStream.h"
#include "rtl/Errors.h"
#include "storage/qxClass.h"
#include "storage/qxsClass.h"
#include "storage/qxsPipe.h"
#include "storage/qxsZIP.h"

namespace {

// --- XOR transform ---

struct TXORCase {
    // Number of bytes to scramble. It must equal the length of mask, since the test reads one mask
    // character for each byte.
    int32_t length;
    // For each byte: '0'..'3' XORed with that key byte, '-' unchanged.
    const char* mask;
};

class XORTransformTest : public ::testing::TestWithParam<TXORCase> {};

// Scrambles a copy and checks each byte against the mask, then unscrambles it and expects the
// original back. The masks show the rule: whole groups of four use key bytes 0 to 3. In a shorter
// tail the first byte stays as it is and the later ones all use key byte 0, so 7 bytes give
// "0123-00".
TEST_P(XORTransformTest, XorsWholeWordsAndTheTailAfterItsFirstByte)
{
    const TXORCase& c = GetParam();
    const std::vector<uint8_t> original = PatternBytes(static_cast<size_t>(c.length), 3);
    std::vector<uint8_t> piece = original;
    TXORScrambler().Scramble(piece.data(), c.length);
    for (int32_t i = 0; i < c.length; ++i) {
        // The digit selects a key byte by shifting: '2' shifts right by 16 and the cast keeps the
        // low 8 bits. A '-' gives key 0, and XOR with 0 leaves the byte as it was.
        const uint8_t key = c.mask[i] == '-' ? 0 : static_cast<uint8_t>(kStgScramblerKey >> (8 * (c.mask[i] - '0')));
        EXPECT_EQ(piece[i], original[i] ^ key) << "byte " << i;
    }
    TXORScrambler().Unscramble(piece.data(), c.length);
    EXPECT_EQ(piece, original);
}

INSTANTIATE_TEST_SUITE_P(Lengths, XORTransformTest,
                         ::testing::Values(TXORCase{1, "-"}, TXORCase{2, "-0"}, TXORCase{3, "-00"},
                                           TXORCase{4, "0123"}, TXORCase{5, "0123-"}, TXORCase{7, "0123-00"},
                                           TXORCase{9, "01230123-"}));

// The mask test relies on this. With a zero key byte, a position marked with that digit would look
// the same as one marked '-', and a scrambler that skipped it would still pass.
TEST(XORTransform, KeyHasNoZeroByteSoEveryMaskedByteChanges)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(static_cast<uint8_t>(kStgScramblerKey >> (8 * i)), 0);
}

// --- TConnectedStream ---

TEST(ConnectedStream, MeasuresAndSeeksInsideItsWindow)
{
    TMemoryStream underlying(PatternBytes(5000));
    TConnectedStream window(underlying, 1000);
    EXPECT_EQ(underlying.Position(), 0);  // making the window moves nothing
    // Needed before the first measurement: the underlying stream still stands at 0, which lies
    // 1000 bytes before the window starts.
    ASSERT_TRUE(window.SetPosition(0));
    EXPECT_EQ(window.GetWindowPosition(), 0);
    EXPECT_EQ(underlying.Position(), 1000);
    // The window runs from offset 1000 to the end of the 5000 bytes, so its size is 4000. Seeking
    // from the end counts from there: 4000 - 10 = 3990, which is 4990 in the underlying stream.
    EXPECT_EQ(window.GetWindowSize(), 4000);
    EXPECT_EQ(window.Seek(-10, soEnd), 3990);
    EXPECT_EQ(underlying.Position(), 4990);
    EXPECT_EQ(window.Seek(5, soCurrent), 3995);
    EXPECT_EQ(window.Seek(100, 7), 3995);  // an unknown origin moves nothing
    EXPECT_EQ(window.Seek(2, soBeginning), 2);
    uint8_t byte = 0;
    ASSERT_EQ(window.Read(&byte, 1), 1);
    // Window position 2 is underlying byte 1000 + 2.
    EXPECT_EQ(byte, underlying.Bytes()[1002]);
    // A window position before the underlying stream's start is a failed seek.
    EXPECT_TRUE(FailsWith(window.Seek(-1001, soBeginning), TErrorKind::StreamError));
}

// --- TFIFOBuffer ---

TEST(FIFOBuffer, RecyclesConsumedChunksToTheEnd)
{
    // The arguments are minimum chunk size, options, maximum chunk size. With both sizes at 32768,
    // the 40000 bytes need two chunks, which gives the capacity of 65536.
    TFIFOBuffer fifo(32768, 3, 32768);
    const std::vector<uint8_t> data = PatternBytes(40000);
    ASSERT_TRUE(fifo.Write(data.data(), 40000));
    ASSERT_EQ(fifo.ChunkCount(), 2);
    EXPECT_EQ(fifo.Capacity(), 65536);
    const uint8_t* first = fifo.ChunkData(0);

    std::vector<uint8_t> out(40000);
    ASSERT_TRUE(fifo.Read(out.data(), 32768));
    // Reading exactly one chunk's worth empties the first chunk, and the same memory block then
    // appears as the last chunk instead of being freed. The read offset returns to 0 because the
    // new front chunk is untouched.
    EXPECT_EQ(fifo.ChunkData(1), first);
    EXPECT_EQ(fifo.ReadOffset(), 0);
    EXPECT_EQ(fifo.Count(), 7232);

    ASSERT_TRUE(fifo.Read(out.data() + 32768, 7232));
    EXPECT_EQ(fifo.Count(), 0);
    EXPECT_EQ(fifo.ReadOffset(), 0);
    // Even an empty queue keeps its two chunks here, in contrast to the release option, which
    // brings the count down to 0.
    EXPECT_EQ(fifo.ChunkCount(), 2);
    EXPECT_EQ(out, data);
}

TEST(FIFOBuffer, ReleaseOptionFreesConsumedChunks)
{
    // Option 4 frees consumed chunks, and option 2 pins the chunk size to the minimum. 250 bytes
    // in chunks of 100 therefore take three chunks.
    TFIFOBuffer fifo(100, 4 | 2, 100);
    const std::vector<uint8_t> data = PatternBytes(250);
    ASSERT_TRUE(fifo.Write(data.data(), 250));
    EXPECT_EQ(fifo.ChunkCount(), 3);
    std::vector<uint8_t> out(250);
    ASSERT_TRUE(fifo.Read(out.data(), 120));
    EXPECT_EQ(fifo.ChunkCount(), 2);
    // Of the 120 bytes read, 100 used up the first chunk, which is gone, and 20 came from the
    // chunk that is now in front.
    EXPECT_EQ(fifo.ReadOffset(), 20);
    ASSERT_TRUE(fifo.Read(out.data() + 120, 130));
    // The last chunk held only 50 of its 100 bytes, yet it is freed too: an emptied queue keeps no
    // partly filled chunk.
    EXPECT_EQ(fifo.ChunkCount(), 0);
    EXPECT_EQ(fifo.Capacity(), 0);
    EXPECT_EQ(out, data);
}

// Requested chunk sizes with options, and the sizes the buffer must report after construction.
struct TChunkSizeCase {
    int32_t minimum, maximum;
    uint32_t options;
    int32_t expectedMinimum, expectedMaximum;
};

class FIFOChunkSizeTest : public ::testing::TestWithParam<TChunkSizeCase> {};

TEST_P(FIFOChunkSizeTest, ClampsChunkSizesAtCreation)
{
    const TChunkSizeCase& c = GetParam();
    // The constructor takes the options between the two sizes, unlike the field order of the case
    // struct.
    TFIFOBuffer fifo(c.minimum, c.options, c.maximum);
    EXPECT_EQ(fifo.MinChunkSize(), c.expectedMinimum);
    EXPECT_EQ(fifo.MaxChunkSize(), c.expectedMaximum);
}

// A minimum of 0 becomes 255, and a maximum of 300000 becomes 65535 while 262144 is still
// accepted. A minimum above the maximum, as in 5000 and 4000, resets both to 255 and 65535. Option
// 2 lowers the maximum to the minimum.
INSTANTIATE_TEST_SUITE_P(Cases, FIFOChunkSizeTest,
                         ::testing::Values(TChunkSizeCase{0, 1000, 0, 255, 1000},
                                           TChunkSizeCase{100, 300000, 0, 100, 65535},
                                           TChunkSizeCase{5000, 4000, 0, 255, 65535},
                                           TChunkSizeCase{300, 262144, 0, 300, 262144},
                                           TChunkSizeCase{300, 4000, 2, 300, 300}));

TEST(FIFOBuffer, ChunksAreClampedWhenAdded)
{
    TFIFOBuffer fifo(100, 0, 150);
    const std::vector<uint8_t> data = PatternBytes(10);
    ASSERT_TRUE(fifo.Write(data.data(), 10));
    EXPECT_EQ(fifo.Capacity(), 100);
    const std::vector<uint8_t> more = PatternBytes(400);
    ASSERT_TRUE(fifo.Write(more.data(), 400));
    // The second write first fills the 90 bytes left in the first chunk. Of the remaining 310
    // bytes, two chunks of the maximum size take 300, and the last 10 get a chunk raised to the
    // minimum of 100. The capacity is therefore 500 for 410 queued bytes.
    EXPECT_EQ(fifo.Capacity(), 100 + 150 + 150 + 100);
}

TEST(FIFOBuffer, ReadingMoreThanQueuedFails)
{
    TFIFOBuffer fifo(16, 3, 16);
    uint8_t byte;
    EXPECT_FALSE(fifo.Read(&byte, 1));
    const TError error = TakeError();
    EXPECT_TRUE(error.Is(TErrorKind::StreamError));
    EXPECT_EQ(error.Message, "Read beyond end of FIFO buffer");
    ASSERT_TRUE(fifo.Write("abc", 3));
    uint8_t four[4];
    EXPECT_FALSE(fifo.Read(four, 4));
    EXPECT_TRUE(TakeError().Is(TErrorKind::StreamError));
    // A read that asks for too much takes nothing: the three queued bytes are still there after
    // the failure.
    EXPECT_EQ(fifo.Count(), 3);
}

// Mixed writes and reads against a plain queue, for each way of treating consumed chunks.
TEST(FIFOBuffer, KeepsByteOrderUnderMixedTraffic)
{
    for (uint32_t options : {0u, 1u, 3u, 4u, 6u}) {
        TFIFOBuffer fifo(7, options, 23);
        std::deque<uint8_t> model;
        const std::vector<uint8_t> source = PatternBytes(5000, options + 1);
        size_t written = 0;
        for (int step = 0; step < 400; ++step) {
            // Lengths run through 0 to 40 in a scattered order, so they include empty transfers
            // and ones that span several chunks of 7 to 23 bytes.
            const int32_t n = (step * 37) % 41;
            // Every third step reads. A write that would run past the end of source turns into a
            // read as well.
            if (step % 3 != 2 && written + size_t(n) <= source.size()) {
                ASSERT_TRUE(fifo.Write(source.data() + written, n));
                model.insert(model.end(), source.begin() + long(written), source.begin() + long(written) + n);
                written += size_t(n);
            } else {
                // Limiting the read to what is queued keeps it from failing, so any failure in
                // this loop is a real defect in order or count.
                const int32_t take = std::min<int32_t>(n, fifo.Count());
                std::vector<uint8_t> out(static_cast<size_t>(take));
                ASSERT_TRUE(fifo.Read(out.data(), take));
                ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin())) << "options " << options;
                model.erase(model.begin(), model.begin() + take);
            }
            ASSERT_EQ(fifo.Count(), static_cast<int32_t>(model.size()));
            // The queued bytes start at the read offset in the front chunk, so offset and count
            // together must fit in the allocated chunks.
            ASSERT_LE(fifo.ReadOffset() + fifo.Count(), fifo.Capacity());
        }
    }
}

// --- TPipeline ---

std::unique_ptr<TPipedFile> MemberOn(TStream& storage, uint32_t filterFlags, const std::string& password = "pw")
{
    // The window refers to storage without owning it, so storage must outlive the returned member.
    return std::make_unique<TPipedFile>(nullptr, password, filterFlags,
                                        std::make_unique<TConnectedStream>(storage, 0));
}

// The bytes of a fresh stream filled with 0xEE after writing data as a member at its start.
std::vector<uint8_t> WrittenMember(uint32_t filterFlags, const std::vector<uint8_t>& data,
                                   const std::string& password = "pw")
{
    // The 0xEE filling reveals bytes that the member never writes. Whatever lies beyond a member
    // shorter than 64 bytes is filling as well, so tests that compare up to the end of the result
    // need a longer member.
    TMemoryStream storage(std::vector<uint8_t>(64, 0xEE));
    auto member = MemberOn(storage, filterFlags, password);
    // The chain of && stops at the first failing step, so the printed message belongs to that
    // step. EXPECT is used because the ASSERT macros cannot return from a function with a result.
    EXPECT_TRUE(member->OpenWrite() && member->WriteData(data.data(), static_cast<int32_t>(data.size())) &&
                member->Close())
        << LastError().Message;
    return storage.Bytes();
}

// Extracts the member at the start of bytes into plain.
TStatus ReadBackInto(const std::vector<uint8_t>& bytes, uint32_t filterFlags, const std::string& password,
                     std::vector<uint8_t>& plain)
{
    TMemoryStream storage(bytes);
    auto member = MemberOn(storage, filterFlags, password);
    YB_TRY(member->OpenRead());
    TMemoryStream target;
    YB_TRY(member->ExtractTo(target));
    // Reached only when opening and extracting both succeed, so a failed read leaves plain as the
    // caller passed it.
    plain = target.Bytes();
    return TStatus::Success();
}

// The plain bytes of a member that must read back.
std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& bytes, uint32_t filterFlags, const std::string& password = "pw")
{
    std::vector<uint8_t> plain;
    // A failure is recorded but does not stop the test; the caller then gets an empty vector.
    EXPECT_TRUE(ReadBackInto(bytes, filterFlags, password, plain)) << LastError().Message;
    return plain;
}

// The error of reading back a member that must fail.
TError ReadBackError(const std::vector<uint8_t>& bytes, uint32_t filterFlags)
{
    std::vector<uint8_t> plain;
    EXPECT_FALSE(ReadBackInto(bytes, filterFlags, "pw", plain)) << "no error";
    return TakeError();
}

// The first two bytes of the member stay untouched. The source header follows as two 32-bit sizes
// at 2 and 6, both 100 here because nothing changes the length, and the data starts at 10.
TEST(Pipeline, WithoutFiltersKeepsOnlyTheSourceHeader)
{
    const std::vector<uint8_t> data = PatternBytes(100);
    std::vector<uint8_t> bytes = WrittenMember(0, data);
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_EQ(bytes[1], 0xEE);
    EXPECT_EQ(GetI32(bytes, 2), 100);
    EXPECT_EQ(GetI32(bytes, 6), 100);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 10));
}

// The source header lies at 2 and has index -1; filter i follows at 10 + 8 * i in the order of
// adding. Indexes outside the range are clamped: -5 gives 2 and 9 gives 34, which is also where
// the data starts.
TEST(Pipeline, ThreeFiltersPutTheirHeadersAt2_10_18_26)
{
    TMemoryStream storage;
    TPipeline pipeline(storage);
    pipeline.AddPasswordFilter(TBlowFishFilter::Create, "pw");
    pipeline.AddFilter(TXORScramblerFilter::Create);
    pipeline.AddFilter(TZipFilter::Create);
    EXPECT_EQ(pipeline.HeaderOffset(-5), 2);
    EXPECT_EQ(pipeline.HeaderOffset(-1), 2);
    EXPECT_EQ(pipeline.HeaderOffset(0), 10);
    EXPECT_EQ(pipeline.HeaderOffset(1), 18);
    EXPECT_EQ(pipeline.HeaderOffset(2), 26);
    EXPECT_EQ(pipeline.HeaderOffset(3), 34);
    EXPECT_EQ(pipeline.HeaderOffset(9), 34);
    EXPECT_EQ(pipeline.DataOffset(), 34);
}

TEST(Pipeline, AllFiltersStoreEachHeaderInItsPlace)
{
    // Equal bytes compress strongly, so the plain size and the compressed size cannot be mistaken
    // for each other in the checks below. Written data passes zlib first, then the scrambler, then
    // Blowfish, while the headers lie in the opposite order.
    const std::vector<uint8_t> data(50000, 'a');
    std::vector<uint8_t> bytes = WrittenMember(mfZip | mfBlowFish | mfXORScrambler, data);
    const int32_t zipOut = GetI32(bytes, 30);
    EXPECT_EQ(GetI32(bytes, 26), 50000);           // zlib: plain size
    EXPECT_GT(zipOut, 0);
    EXPECT_LT(zipOut, 1000);
    EXPECT_EQ(GetI32(bytes, 18), zipOut);          // scrambler: passes the compressed bytes on
    EXPECT_EQ(GetI32(bytes, 22), zipOut);
    EXPECT_EQ(GetI32(bytes, 10), zipOut);          // Blowfish: plain side without padding
    // Rounds up to whole 8-byte blocks: 65 bytes would give 72 / 8 * 8 = 72, and 64 would stay 64.
    EXPECT_EQ(GetI32(bytes, 14), (zipOut + 7) / 8 * 8);
    EXPECT_EQ(GetI32(bytes, 2), (zipOut + 7) / 8 * 8);  // source: what lies in the member
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), 34 + (zipOut + 7) / 8 * 8);
    EXPECT_EQ(ReadBack(bytes, mfZip | mfBlowFish | mfXORScrambler), data);
}

struct THeaderSizeCase {
    uint32_t filterFlags;
    int32_t headerSize;
};

class MemberHeaderSizeTest : public ::testing::TestWithParam<THeaderSizeCase> {};

// The source header counts as well, so a member without filters already has 2 + 8 = 10 bytes and
// each flag adds 8. The size computed from the flags alone must agree with that of a pipeline
// really built.
TEST_P(MemberHeaderSizeTest, IsTwoPlusEightForEachFilter)
{
    TMemoryStream storage;
    auto member = MemberOn(storage, GetParam().filterFlags);
    EXPECT_EQ(member->DataOffset(), GetParam().headerSize);
    EXPECT_EQ(MemberHeaderSizeFor(GetParam().filterFlags), GetParam().headerSize);
}

INSTANTIATE_TEST_SUITE_P(Combinations, MemberHeaderSizeTest,
                         ::testing::Values(THeaderSizeCase{0, 10}, THeaderSizeCase{mfZip, 18},
                                           THeaderSizeCase{mfBlowFish, 18}, THeaderSizeCase{mfXORScrambler, 18},
                                           THeaderSizeCase{mfBlowFish | mfXORScrambler, 26},
                                           THeaderSizeCase{mfZip | mfBlowFish | mfXORScrambler, 34}));

TEST(Pipeline, MemberCutShortFailsInsteadOfDeliveringLess)
{
    // The header still promises 1000 bytes, but only 490 follow it after the cut.
    std::vector<uint8_t> bytes = WrittenMember(0, PatternBytes(1000));
    bytes.resize(500);
    EXPECT_TRUE(ReadBackError(bytes, 0).Is(TErrorKind::StreamError));
}

TEST(Pipeline, PlainSizeBeyondTheStoredDataFails)
{
    std::vector<uint8_t> bytes = WrittenMember(mfXORScrambler, PatternBytes(1000));
    // Only the plain size is raised; the stored sizes still say 1000, so the data runs out halfway
    // through the promised 2000 bytes.
    PutI32(bytes, 10, 2000);  // scrambler InSize
    EXPECT_TRUE(ReadBackError(bytes, mfXORScrambler).Is(TErrorKind::StreamError));
}

// A storage stream whose writes fail once limit bytes would be passed, and every write after
// the first failure too, each failure with a message of its own.
class TFillingStream : public TMemoryStream {
public:
    explicit TFillingStream(int64_t limit) : limit_(limit) {}

    TResult<int32_t> Write(const void* buffer, int32_t count) override
    {
        // A write that would pass the limit is refused whole, with nothing stored up to the limit.
        if (failures > 0 || *Position() + count > limit_) {
            ++failures;
            return Raise(TErrorKind::OSError, "write failure " + std::to_string(failures), 112);
        }
        return TMemoryStream::Write(buffer, count);
    }

    // Number of refused writes, which also numbers the messages so that a test can tell which
    // failure it sees.
    int failures = 0;

private:
    int64_t limit_;
};

TEST(Pipeline, AnAbandonedMemberKeepsTheErrorThatStoppedIt)
{
    TFillingStream storage(1000);
    auto member = MemberOn(storage, mfXORScrambler);
    ASSERT_TRUE(member->OpenWrite());
    const std::vector<uint8_t> data = PatternBytes(5000);
    EXPECT_FALSE(member->WriteData(data.data(), 5000));
    EXPECT_EQ(LastError().Message, "write failure 1");
    // The failed member closes its chain, whose header writes fail as well.
    member.reset();
    // Destroying the member attempted one more write, which raised "write failure 2". The checks
    // below show that this later error does not replace the first one, which names the real cause.
    EXPECT_EQ(storage.failures, 2);
    EXPECT_TRUE(LastError().Is(TErrorKind::OSError));
    EXPECT_EQ(LastError().Message, "write failure 1");
    EXPECT_EQ(LastError().Code, 112u);
}

// The scrambler changes bytes in place, so the filter has to work on a copy of what the caller
// hands it. The stored bytes start at 18, after the source and scrambler headers.
TEST(ScramblerFilter, LeavesTheCallersBytesAlone)
{
    const std::vector<uint8_t> data = PatternBytes(100);
    std::vector<uint8_t> copy = data;
    TMemoryStream storage;
    auto member = MemberOn(storage, mfXORScrambler);
    ASSERT_TRUE(member->OpenWrite());
    ASSERT_TRUE(member->WriteData(copy.data(), 100));
    ASSERT_TRUE(member->Close());
    EXPECT_EQ(copy, data);
    EXPECT_NE(std::vector<uint8_t>(storage.Bytes().begin() + 18, storage.Bytes().end()), data);
}

TEST(CopyStreamRange, CopiesFromPositionsAndToTheEnd)
{
    TMemoryStream source(PatternBytes(100000));
    TMemoryStream target;
    // The numbers are source position, target position and count. A position of -1 means the
    // current one, and a count of -1 means up to the end of the source, here 100000 - 10 = 99990
    // bytes.
    ASSERT_TRUE(CopyStreamRange(source, target, 10, -1, -1));
    EXPECT_EQ(target.Size(), 99990);
    EXPECT_TRUE(std::equal(target.Bytes().begin(), target.Bytes().end(), source.Bytes().begin() + 10));
    ASSERT_TRUE(source.SetPosition(99000));
    ASSERT_TRUE(CopyStreamRange(source, target, -1, 5, 3));
    EXPECT_EQ(target.Bytes()[5], source.Bytes()[99000]);
    EXPECT_EQ(target.Bytes()[7], source.Bytes()[99002]);
    // Only 10 bytes remain after 99990, so a request for 20 is an error and not a shorter copy.
    EXPECT_FALSE(CopyStreamRange(source, target, 99990, -1, 20));
    EXPECT_TRUE(LastError().Is(TErrorKind::StreamError));
}

// --- Blowfish filter ---

TEST(BlowFishFilter, PadsThe13ByteMemberWithZerosTo16)
{
    const std::vector<uint8_t> data = PatternBytes(13);
    std::vector<uint8_t> bytes = WrittenMember(mfBlowFish, data, "secret");
    EXPECT_EQ(GetI32(bytes, 10), 13);  // InSize
    EXPECT_EQ(GetI32(bytes, 14), 16);  // OutSize
    EXPECT_EQ(GetI32(bytes, 6), 16);   // the source stored 16 bytes
    std::vector<uint8_t> block(bytes.begin() + 18, bytes.begin() + 34);
    // Decrypting the stored block directly, without the filter, makes the padding visible; reading
    // through the filter stops at InSize and hides it.
    DecryptWithPassword(block.data(), 16, "secret");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
    EXPECT_EQ(block[13], 0);
    EXPECT_EQ(block[14], 0);
    EXPECT_EQ(block[15], 0);
}

TEST(BlowFishFilter, ReadsTheMemberWholeOrInPieces)
{
    const std::vector<uint8_t> data = PatternBytes(13);
    std::vector<uint8_t> bytes = WrittenMember(mfBlowFish, data, "secret");
    EXPECT_EQ(ReadBack(bytes, mfBlowFish, "secret"), data);

    TMemoryStream storage(bytes);
    auto member = MemberOn(storage, mfBlowFish, "secret");
    ASSERT_TRUE(member->OpenRead());
    std::vector<uint8_t> out(13);
    TDataFilter& top = member->Pipeline().Top();
    // The filter is read directly here, without ExtractTo, so the test itself moves storage to the
    // first data byte.
    ASSERT_TRUE(storage.SetPosition(member->DataOffset()));
    ASSERT_EQ(top.Read(out.data(), 5), 5);
    // The pieces do not match the 8-byte blocks: this read takes bytes 5 to 12, so it needs the
    // rest of the first decrypted block and part of the second.
    ASSERT_EQ(top.Read(out.data() + 5, 8), 8);
    EXPECT_EQ(out, data);
}

TEST(BlowFishFilter, PassesOnWholeBlocksAndQueuesTheRest)
{
    TMemoryStream storage;
    auto member = MemberOn(storage, mfBlowFish);
    ASSERT_TRUE(member->OpenWrite());
    const std::vector<uint8_t> data = PatternBytes(32764);
    auto& filter = static_cast<TBlockCryptFilter&>(member->Pipeline().Top());
    // The result counts the bytes passed on, not those accepted: 4095 whole blocks make 32760, and
    // the other 4 bytes wait in the queue. Close pads them to a last block, which brings the
    // stored size to 32768 while InSize stays 32764.
    EXPECT_EQ(filter.Write(data.data(), 32764), 32760);
    EXPECT_EQ(filter.QueuedBytes(), 4);
    EXPECT_EQ(member->StoredSize(), 32760);
    ASSERT_TRUE(member->Close());
    EXPECT_EQ(member->StoredSize(), 32768);
    EXPECT_EQ(filter.GetInSize(), 32764);
    EXPECT_EQ(ReadBack(storage.Bytes(), mfBlowFish), data);
}

// A wrong password raises no error: the sizes in the headers are not encrypted, so reading
// succeeds and only the content differs.
TEST(BlowFishFilter, WrongPasswordGivesOtherBytes)
{
    const std::vector<uint8_t> data = PatternBytes(64);
    std::vector<uint8_t> bytes = WrittenMember(mfBlowFish, data, "right");
    EXPECT_NE(ReadBack(bytes, mfBlowFish, "wrong"), data);
}

// --- zlib filter ---

TEST(ZipFilter, EmptyMemberStoresNoZlibBytes)
{
    // zlib itself would produce a few bytes even for empty input. The filter stores none, so
    // reading back must accept a compressed size of 0 as an empty member.
    std::vector<uint8_t> bytes = WrittenMember(mfZip, {});
    EXPECT_EQ(GetI32(bytes, 10), 0);
    EXPECT_EQ(GetI32(bytes, 14), 0);
    EXPECT_EQ(GetI32(bytes, 6), 0);
    EXPECT_TRUE(ReadBack(bytes, mfZip).empty());
}

TEST(ZipFilter, StoresWhatZlibMakesAtLevel6)
{
    std::vector<uint8_t> data = PatternBytes(70000);
    // Repeating one letter at every third byte gives zlib something to compress.
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = 'x';
    std::vector<uint8_t> bytes = WrittenMember(mfZip, data);
    // compressBound gives the largest size the result can have, so compress2 cannot run out of
    // room. It then sets length to the size really used.
    std::vector<uint8_t> expected(compressBound(uLong(data.size())));
    uLongf length = uLongf(expected.size());
    ASSERT_EQ(compress2(expected.data(), &length, data.data(), uLong(data.size()), 6), Z_OK);
    expected.resize(length);
    EXPECT_EQ(GetI32(bytes, 10), 70000);
    EXPECT_EQ(GetI32(bytes, 14), static_cast<int32_t>(length));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()), expected);
}

TEST(ZipFilter, CorruptDataFailsWithZlibsMessage)
{
    std::vector<uint8_t> data(5000, 'z');
    std::vector<uint8_t> bytes = WrittenMember(mfZip, data);
    // Byte 18 is the first one after the two headers. Flipping it breaks the check that zlib makes
    // on its two header bytes, so inflate fails before it decodes any data.
    bytes[18] ^= 0xFF;  // the zlib header
    const TError error = ReadBackError(bytes, mfZip);
    EXPECT_TRUE(error.Is(TErrorKind::StreamError));
    EXPECT_EQ(error.Message, "error (zlib: incorrect header check)");
}

TEST(ZipFilter, TruncatedDataFailsWithoutHanging)
{
    std::vector<uint8_t> bytes = WrittenMember(mfZip, PatternBytes(5000));
    // Both sizes now claim only half of the compressed stream.
    const int32_t half = GetI32(bytes, 14) / 2;
    // The source and zlib headers are changed together so that they agree. Inflate then runs out
    // of input before the end of its stream, and the filter must report this instead of asking for
    // more input forever.
    PutI32(bytes, 6, half);
    PutI32(bytes, 14, half);
    EXPECT_TRUE(ReadBackError(bytes, mfZip).Is(TErrorKind::StreamError));
}

TEST(ZipFilter, RejectsOperationsOfTheOtherDirection)
{
    TMemoryStream storage(WrittenMember(mfZip, PatternBytes(10)));
    // The member is opened for reading, so its zlib filter can only decompress, and a write to it
    // is refused.
    auto member = MemberOn(storage, mfZip);
    ASSERT_TRUE(member->OpenRead());
    TError error;
    EXPECT_TRUE(FailsWith(member->Pipeline().Top().Write("x", 1), TErrorKind::StreamError, error));
    EXPECT_EQ(error.Message, "Invalid stream operation");
}

TEST(ZDecompressionStream, DictionaryStreamEndsInError)
{
    // A zlib header with the preset-dictionary bit: inflate would wait for a dictionary forever.
    const std::vector<uint8_t> header = {0x78, 0xBB, 0, 0, 0, 0, 0x03, 0x00};
    TMemoryStream source(header);
    TZDecompressionStream stream(source);
    uint8_t out[16];
    EXPECT_TRUE(FailsWith(stream.Read(out, sizeof out), TErrorKind::StreamError));
}

}  // namespace
