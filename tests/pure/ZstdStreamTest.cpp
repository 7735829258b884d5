/*
 * Checks a stream that decodes zstd frames, using frames compressed on the spot with the zstd
 * library. Frame makes one frame, Joined strings several together, and TZstdDecodeStream reads
 * them from a memory source, having been told the decoded size beforehand. The round trips compare
 * content, read sizes, frame count and memory. The tests for damage change the stored bytes or the
 * size given and expect an error whose message ends in the cause. They read until 0 or an error,
 * since a fault may lie behind bytes that decode well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zstd.h>

#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "rtl/ZstdStreams.h"
#include "support/TestSupport.h"

namespace {

using TBytes = std::vector<uint8_t>;

// The cases fill this by position: {3, 24, true, false} is level 3, a window of 2^24 bytes, a
// checksum and a size not told. A change in the order of the fields would silently change what
// they test.
struct TFrameOptions {
    int Level = 3;
    int WindowLog = 0;  // the level's own unless given
    bool Checksum = true;
    // Whether the compressor is told the content's size; without it the frame keeps the
    // whole window it was given.
    bool SizeKnown = true;
};

// One zstd frame of content.
TBytes Frame(const TBytes& content, const TFrameOptions& options = {})
{
    // Freed by hand at the end of the function. The checks in between are EXPECT, which carries on
    // after a failure, so the context is released then too; ASSERT cannot be used in a function
    // that returns a value.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, options.Level)));
    // Set in both directions, because the decoder refuses frames without a checksum and one case
    // needs such a frame.
    EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, options.Checksum ? 1 : 0)));
    if (options.WindowLog != 0) {
        EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, options.WindowLog)));
    }
    // The library's worst-case size, so that content which does not shrink fits as well. The
    // buffer is cut to the bytes really written at the end.
    TBytes frame(ZSTD_compressBound(content.size()));
    ZSTD_outBuffer output = {frame.data(), frame.size(), 0};
    ZSTD_inBuffer input = {content.data(), content.size(), 0};
    size_t left;
    // With ZSTD_e_end, 0 means the frame is complete, and anything else that bytes are still to be
    // flushed. Ending on the first call tells the library that this is all the input, so it knows
    // the size. With ZSTD_e_continue the result is only a hint, so the loop body then runs once.
    do {
        left = ZSTD_compressStream2(context, &output, &input, options.SizeKnown ? ZSTD_e_end : ZSTD_e_continue);
        EXPECT_FALSE(ZSTD_isError(left)) << ZSTD_getErrorName(left);
    } while (!ZSTD_isError(left) && left != 0 && options.SizeKnown);
    if (!options.SizeKnown) {
        // Finishes the frame that was begun without a size. It takes up input the first call may
        // have left and repeats until nothing remains to be flushed.
        do {
            left = ZSTD_compressStream2(context, &output, &input, ZSTD_e_end);
            EXPECT_FALSE(ZSTD_isError(left)) << ZSTD_getErrorName(left);
        } while (!ZSTD_isError(left) && left != 0);
    }
    ZSTD_freeCCtx(context);
    frame.resize(output.pos);
    return frame;
}

TBytes Joined(const std::vector<TBytes>& parts)
{
    TBytes all;
    for (const TBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads the whole stream in pieces of readSize bytes; gives how many there were.
TResult<int64_t> DecodeAll(const TBytes& stored, int64_t decodedSize, int32_t readSize)
{
    // Declared before the stream that reads from it, so it is destroyed after it.
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TZstdDecodeStream stream(source, decodedSize);
    TBytes piece(readSize);
    int64_t decoded = 0;
    for (;;) {
        const TResult<int32_t> n = stream.Read(piece.data(), readSize);
        YB_TRY(n);
        // The loop ends at 0 and not once decodedSize bytes have arrived, so data that follows the
        // expected bytes is still noticed.
        if (*n == 0)
            break;
        decoded += *n;
    }
    return decoded;
}

// --- round trips ---

struct TRoundTrip {
    const char* Name;
    std::vector<TBytes> Frames;  // the content of each frame
    TFrameOptions Options;
    // How much each Read asks for. With 7 on 100 bytes there are fourteen full reads and a last
    // one of 2.
    int32_t ReadSize;
};

TEST(ZstdDecodeStream, GivesBackWhatEachFrameHolds)
{
    // "empty" is one frame without content, which is valid, unlike no bytes at all, which the
    // damage test expects to fail. In "larger than the window" 393216 bytes pass through a window
    // of 131072, and reads of 65537 give five full ones and a last of 65531. The "incompressible"
    // case asks for more than there is and gets everything in one short read.
    const TRoundTrip cases[] = {
        {"empty", {{}}, {}, 4096},
        {"small", {CompressibleBytes(100)}, {}, 7},
        // Three times the window: the decoder keeps one window, not the content.
        {"larger than the window", {CompressibleBytes(3 << 17)}, {3, 17}, 65537},
        {"several frames", {CompressibleBytes(70000, 1), {}, PatternBytes(5000, 2), CompressibleBytes(200000, 3)}, {}, 1000},
        {"incompressible", {PatternBytes(300000)}, {19}, 1 << 20},
        {"read byte by byte", {CompressibleBytes(3000)}, {}, 1},
    };
    for (const TRoundTrip& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TBytes> frames;
        for (const TBytes& content : c.Frames)
            frames.push_back(Frame(content, c.Options));
        const TBytes expected = Joined(c.Frames);
        const TBytes stored = Joined(frames);
        TReadOnlyMemoryStream storedSource(stored.data(), static_cast<int64_t>(stored.size()));
        TZstdDecodeStream stream(storedSource, static_cast<int64_t>(expected.size()));
        TBytes decoded, piece(c.ReadSize);
        int reads = 0;
        for (;;) {
            const TResult<int32_t> n = stream.Read(piece.data(), c.ReadSize);
            ASSERT_TRUE(Ok(n.Status()));
            if (*n == 0)
                break;
            // A read is short only at the end.
            if (static_cast<size_t>(decoded.size() + *n) < expected.size()) {
                EXPECT_EQ(*n, c.ReadSize) << "read " << reads;
            }
            decoded.insert(decoded.end(), piece.begin(), piece.begin() + *n);
            ++reads;
        }
        EXPECT_TRUE(decoded == expected);
        // Frames without content count too: "several frames" has to give 4, although its second
        // frame is empty.
        EXPECT_EQ(stream.FramesChecked(), static_cast<int64_t>(frames.size()));
        EXPECT_EQ(stream.Read(piece.data(), c.ReadSize), 0) << "the end stays the end";
    }
}

// The decoder's memory follows the frame's window, not the content: 12 MB in a frame of the
// largest window allowed.
TEST(ZstdDecodeStream, MemoryStaysWithinTheWindowLimit)
{
    // The content must be larger than the window of 8388608 bytes. The compressor knows the size
    // here and would choose a smaller window for less content, so the limit would not be reached.
    const TBytes content = CompressibleBytes(12 << 20);
    const TBytes stored = Frame(content, {1, 23});
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TZstdDecodeStream stream(source, static_cast<int64_t>(content.size()));
    TCountingStream target;
    ASSERT_TRUE(Ok(CopyStreamData(stream, target)));
    EXPECT_EQ(target.Written(), static_cast<int64_t>(content.size()));
    // The lower bound shows that the window itself is counted, the upper one leaves 1 MB for
    // everything else: the result must lie between 8388608 and 9437184 bytes.
    EXPECT_GT(stream.MemoryInUse(), kZstdWindowLimit);
    EXPECT_LT(stream.MemoryInUse(), kZstdWindowLimit + (1 << 20));
}

// --- damaged input ---

// Three frames of 50,000 bytes each, and where each frame starts.
struct TThreeFrames {
    TBytes Content;
    TBytes Stored;
    // Frame i takes the bytes from Starts[i] up to, but not including, Starts[i + 1]; the fourth
    // entry lets this hold for the last frame as well.
    size_t Starts[4];  // the last one is the end
};

TThreeFrames ThreeFrames()
{
    TThreeFrames three;
    three.Starts[0] = 0;
    for (int i = 0; i < 3; ++i) {
        const TBytes content = CompressibleBytes(50000, i + 1);
        const TBytes frame = Frame(content);
        three.Content.insert(three.Content.end(), content.begin(), content.end());
        three.Stored.insert(three.Stored.end(), frame.begin(), frame.end());
        three.Starts[i + 1] = three.Stored.size();
    }
    return three;
}

// Works on its own copy, so the good bytes can be used again for the next case. The mask is not
// zero, so the byte is sure to change. The position must lie within the bytes.
TBytes Flipped(TBytes bytes, size_t at)
{
    bytes[at] ^= 0x5A;
    return bytes;
}

// Keeps the first size bytes; size must not be larger than what there is.
TBytes Cut(const TBytes& bytes, size_t size) { return TBytes(bytes.begin(), bytes.begin() + size); }

TEST(ZstdDecodeStream, DamagedInputFailsWithItsCause)
{
    const TThreeFrames three = ThreeFrames();
    const TBytes& good = three.Stored;
    const int64_t size = static_cast<int64_t>(three.Content.size());
    // A position among the compressed data of a frame, away from its header and its checksum.
    const auto middleOf = [&](int frame) { return (three.Starts[frame] + three.Starts[frame + 1]) / 2; };
    TBytes wrongMagic = good;
    wrongMagic[0] ^= 1;
    TBytes secondWrongMagic = good;
    // The first byte of the second frame: the first frame decodes well, and the error must still
    // come.
    secondWrongMagic[three.Starts[1]] ^= 1;
    // The zstd format allows such a frame before ordinary ones, and the library would pass over
    // it. This stream refuses it although three good frames follow.
    TBytes skippable = FromHex("50 2A 4D 18 04 00 00 00 01 02 03 04");
    skippable.insert(skippable.end(), good.begin(), good.end());
    const TBytes content = CompressibleBytes(1000);
    // A flip amid compressed data may surface as different zstd errors, so those cases leave Cause
    // empty. A frame's checksum is its last four bytes, so Starts[1] - 1 and Starts[3] - 2 both
    // hit one. The window case does not tell the compressor the size, because 1000 bytes would
    // otherwise get a small window instead of 2^24 = 16777216.
    struct TCase {
        const char* Name;
        TBytes Stored;
        int64_t DecodedSize;
        const char* Cause;  // the end of the error's message
    } cases[] = {
        {"a byte flipped in the first frame", Flipped(good, middleOf(0)), size, ""},
        {"a byte flipped in the middle frame", Flipped(good, middleOf(1)), size, ""},
        {"a byte flipped in the last frame", Flipped(good, middleOf(2)), size, ""},
        {"the first frame's checksum flipped", Flipped(good, three.Starts[1] - 1), size,
         "(zstd: Restored data doesn't match checksum)"},
        {"the last frame's checksum flipped", Flipped(good, three.Starts[3] - 2), size,
         "(zstd: Restored data doesn't match checksum)"},
        {"nothing at all", {}, size, "(zstd: the compressed data ends too early)"},
        {"nothing at all where nothing was expected", {}, 0, "(zstd: the compressed data ends too early)"},
        {"cut after the first frame", Cut(good, three.Starts[1]), size,
         "(zstd: the frames end after 50000 of the 150000 bytes expected)"},
        {"cut after the second frame", Cut(good, three.Starts[2]), size,
         "(zstd: the frames end after 100000 of the 150000 bytes expected)"},
        {"cut in the first frame's header", Cut(good, 3), size, "(zstd: the compressed data ends too early)"},
        {"cut in the first frame", Cut(good, middleOf(0)), size, "(zstd: the compressed data ends too early)"},
        {"cut in the middle frame", Cut(good, middleOf(1)), size, "(zstd: the compressed data ends too early)"},
        {"cut in the last frame's checksum", Cut(good, good.size() - 1), size,
         "(zstd: the compressed data ends too early)"},
        {"a wrong magic", wrongMagic, size, "(zstd: Unknown frame descriptor)"},
        {"a wrong magic in the second frame", secondWrongMagic, size, "(zstd: Unknown frame descriptor)"},
        {"bytes after the last frame", Joined({good, {1, 2, 3, 4, 5, 6, 7, 8}}), size,
         "(zstd: Unknown frame descriptor)"},
        {"a frame more than expected", Joined({good, Frame(content)}), size,
         "(zstd: more frames follow the 150000 bytes expected)"},
        {"fewer bytes expected than the frames hold", good, size - 1,
         "(zstd: the frames hold more than the 149999 bytes expected)"},
        {"more bytes expected than the frames hold", good, size + 1,
         "(zstd: the frames end after 150000 of the 150001 bytes expected)"},
        {"a negative size", good, -1, "(zstd: the decoded size given is negative)"},
        {"a frame without a checksum", Frame(content, {3, 0, false}), 1000, "(zstd: a frame without a checksum)"},
        {"a window above the limit", Frame(content, {3, 24, true, false}), 1000,
         "(zstd: a frame asks for a window of 16777216 bytes, more than the 8388608 allowed)"},
        {"a skippable frame", skippable, size, "(zstd: a skippable frame (its bytes carry no checksum))"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first size asks for more than all the content at once, the second takes it in many
        // small reads. The error must be the same for both.
        for (int32_t readSize : {1 << 20, 4097}) {
            TError error;
            EXPECT_TRUE(FailsWith(DecodeAll(c.Stored, c.DecodedSize, readSize), TErrorKind::DecompressionError, error));
            const std::string prefix = "Cannot decode the zstd stream (zstd: ";
            EXPECT_EQ(error.Message.compare(0, prefix.size(), prefix), 0) << error.Message;
            const std::string cause = c.Cause;
            // The length is compared first, because the subtraction would wrap round for a message
            // shorter than the cause. An empty cause matches every message.
            EXPECT_TRUE(error.Message.size() >= cause.size() &&
                        error.Message.compare(error.Message.size() - cause.size(), cause.size(), cause) == 0)
                << error.Message;
        }
    }
}

// A frame that is whole and a source that fails: the stream hands the source's error on, and
// stays failed.
class TFailingAfter : public TReadOnlyMemoryStream {
public:
    // The base class is told of goodBytes only, so its end of data comes where the fault is to
    // happen.
    TFailingAfter(const TBytes& bytes, int64_t goodBytes)
        : TReadOnlyMemoryStream(bytes.data(), goodBytes)
    {
    }
    // Bytes before the fault are passed on as they come, even in a short read. Only the 0 that
    // would mean the end becomes an error, so the decoder cannot take the fault for input that was
    // cut off.
    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        const TResult<int32_t> n = TReadOnlyMemoryStream::Read(buffer, count);
        if (n && *n == 0)
            return Raise(TErrorKind::OSError, "Cannot read file \"x\" (23: Data error.)", 23);
        return n;
    }
};

TEST(ZstdDecodeStream, AFailingSourceFailsTheStreamForGood)
{
    const TThreeFrames three = ThreeFrames();
    // The first frame is whole and 100 bytes of the second follow, so the source fails in the
    // middle of a frame.
    TFailingAfter source(three.Stored, static_cast<int64_t>(three.Starts[1]) + 100);
    TZstdDecodeStream stream(source, static_cast<int64_t>(three.Content.size()));
    TCountingStream target;
    TError error;
    // Kind, code and message are the source's own, not wrapped into a decompression error, so the
    // caller learns that reading failed and not that the data is damaged.
    EXPECT_TRUE(FailsWith(CopyStreamData(stream, target), TErrorKind::OSError, error));
    EXPECT_EQ(error.Code, 23u);
    EXPECT_EQ(error.Message, "Cannot read file \"x\" (23: Data error.)");
    uint8_t byte;
    // The second read does not repeat the source's error. The stream now reports its own, with the
    // kind DecompressionError.
    EXPECT_TRUE(FailsWith(stream.Read(&byte, 1), TErrorKind::DecompressionError, error));
    EXPECT_EQ(error.Message, "Cannot decode the zstd stream (zstd: the stream failed before)");
}

TEST(ZstdDecodeStream, NeitherWritesNorSeeks)
{
    // A valid frame without content, matching the decoded size of 0 below, so the errors come from
    // the operations and not from the data.
    const TBytes stored = Frame({});
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TZstdDecodeStream stream(source, 0);
    EXPECT_TRUE(FailsWith(stream.Write("x", 1), TErrorKind::StreamError));
    // Even a seek to the beginning, where the stream still stands because nothing was read, is
    // refused.
    EXPECT_TRUE(FailsWith(stream.Seek(0, soBeginning), TErrorKind::StreamError));
}

}  // namespace
