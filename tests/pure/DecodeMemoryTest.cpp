// Memory of decoding: package entries and storage members pass through fixed buffers, so
// what the decoder takes does not grow with the entry. Entries of 2 GB are produced on the
// fly and checked as they come out; nothing of that size is ever held.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "PackageWriter.h"
#include "pure/StorageTestSupport.h"
#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "setup/ybDecode.h"
#include "storage/qxsConst.h"
#include "storage/qxsFile.h"
#include "storage/qxsPipe.h"
#include "support/AllocationMeter.h"
#include "support/TestSupport.h"

namespace {

// Far below any entry of these tests: the decoder's buffers and little else.
constexpr int64_t kFixedBuffers = 512 * 1024;

// An endless text of period kPeriod (a prime below zlib's window), byte i at offset i.
constexpr size_t kPeriod = 4093;
constexpr size_t kMaxPiece = TGeneratedStream::kMaxPiece;

const uint8_t* PatternAt(int64_t offset)
{
    static const std::vector<uint8_t> table = [] {
        const std::vector<uint8_t> period = PatternBytes(kPeriod, 7);
        std::vector<uint8_t> bytes;
        while (bytes.size() < kPeriod + kMaxPiece)
            bytes.insert(bytes.end(), period.begin(), period.end());
        return bytes;
    }();
    return table.data() + static_cast<size_t>(offset % static_cast<int64_t>(kPeriod));
}

class TPatternSource : public TGeneratedStream {
public:
    using TGeneratedStream::TGeneratedStream;

protected:
    void Generate(int64_t offset, uint8_t* out, int32_t n) override
    {
        std::memcpy(out, PatternAt(offset), static_cast<size_t>(n));
    }
};

// A zlib stream of chunks identical chunks of the pattern: each chunk is deflated once, ends
// in a full flush and so stands on its own; the stream repeats its bytes.
class TRepeatedZlibSource : public TGeneratedStream {
public:
    // Whole periods, so that chunk after chunk continues the pattern.
    static constexpr size_t kChunkPlain = kPeriod * 256;

    explicit TRepeatedZlibSource(int64_t chunks) : TGeneratedStream(0), chunks_(chunks)
    {
        std::vector<uint8_t> plain(PatternAt(0), PatternAt(0) + kPeriod);
        while (plain.size() < kChunkPlain)
            plain.insert(plain.end(), plain.begin(), plain.begin() + kPeriod);
        z_stream z = {};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        chunk_.resize(deflateBound(&z, kChunkPlain) + 64);
        z.next_in = plain.data();
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = chunk_.data();
        z.avail_out = static_cast<uInt>(chunk_.size());
        EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        chunk_.resize(chunk_.size() - z.avail_out);
        deflateEnd(&z);
        const uLong chunkAdler = adler32(adler32(0, nullptr, 0), plain.data(), static_cast<uInt>(plain.size()));
        uLong adler = chunkAdler;
        for (int64_t i = 1; i < chunks_; ++i)
            adler = adler32_combine(adler, chunkAdler, static_cast<z_off_t>(kChunkPlain));
        // A final empty block with fixed codes, then the Adler-32 of everything, big-endian.
        tail_ = {0x03, 0x00, uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        SetSize(2 + chunks_ * static_cast<int64_t>(chunk_.size()) + static_cast<int64_t>(tail_.size()));
    }

    int64_t PlainSize() const { return chunks_ * static_cast<int64_t>(kChunkPlain); }

protected:
    void Generate(int64_t offset, uint8_t* out, int32_t n) override
    {
        static const uint8_t header[2] = {0x78, 0xDA};
        const int64_t body = static_cast<int64_t>(chunk_.size()) * chunks_;
        for (int32_t i = 0; i < n; ++i, ++offset) {
            if (offset < 2)
                out[i] = header[offset];
            else if (offset - 2 < body)
                out[i] = chunk_[static_cast<size_t>((offset - 2) % static_cast<int64_t>(chunk_.size()))];
            else
                out[i] = tail_[static_cast<size_t>(offset - 2 - body)];
        }
    }

private:
    int64_t chunks_;
    std::vector<uint8_t> chunk_;
    std::vector<uint8_t> tail_;
};

// Takes what is written and compares it with the pattern from offset on; keeps nothing.
class TPatternCheck : public TStream {
public:
    explicit TPatternCheck(int64_t offset = 0) : offset_(offset) {}

    TResult<int32_t> Write(const void* buffer, int32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(kMaxPiece));
            if (std::memcmp(bytes + done, PatternAt(offset_ + written_), static_cast<size_t>(n)) != 0)
                intact_ = false;
            written_ += n;
            done += n;
        }
        return count;
    }
    TResult<int32_t> Read(void*, int32_t) override { return 0; }
    TResult<int64_t> Seek(int64_t, int) override { return written_; }

    int64_t Written() const { return written_; }
    bool Intact() const { return intact_; }

private:
    int64_t offset_;
    int64_t written_ = 0;
    bool intact_ = true;
};

// Takes what is written and compares it with expected; keeps nothing.
class TBytesCheck : public TStream {
public:
    explicit TBytesCheck(const std::vector<uint8_t>& expected) : expected_(expected) {}

    TResult<int32_t> Write(const void* buffer, int32_t count) override
    {
        if (count > 0 && (written_ + count > static_cast<int64_t>(expected_.size()) ||
                          std::memcmp(buffer, expected_.data() + written_, static_cast<size_t>(count)) != 0))
            intact_ = false;
        written_ += std::max(count, 0);
        return count;
    }
    TResult<int32_t> Read(void*, int32_t) override { return 0; }
    TResult<int64_t> Seek(int64_t, int) override { return written_; }

    bool Complete() const { return intact_ && written_ == static_cast<int64_t>(expected_.size()); }

private:
    const std::vector<uint8_t>& expected_;
    int64_t written_ = 0;
    bool intact_ = true;
};

// --- package entries ---

TEST(DecodeMemory, APlainEntryOf2GBIsDecodedWhereItLies)
{
    // The entry follows a header, as in a package, and is read through a window on it.
    const int64_t before = 100;
    TPatternSource package(before + INT32_MAX + 50);
    EXPECT_TRUE(Ok(package.SetPosition(before)));
    TFileInfo entry;
    entry.StoredSize = INT32_MAX;
    TPatternCheck file(before);
    TAllocationMeter meter;
    TStreamWindow data(package, entry.StoredSize);
    EXPECT_TRUE(Ok(TEntryDecoder(std::string()).Decode(data, file, entry)));
    EXPECT_LT(meter.Peak(), kFixedBuffers);
    EXPECT_EQ(file.Written(), INT32_MAX);
    EXPECT_TRUE(file.Intact());
    EXPECT_EQ(package.Position(), before + INT32_MAX);
}

// The most the decoder held at once for a compressed entry of chunks chunks.
int64_t PeakOfInflating(int64_t chunks)
{
    TRepeatedZlibSource source(chunks);
    TFileInfo entry;
    entry.Compressed = true;
    entry.StoredSize = static_cast<int32_t>(*source.Size());
    TPatternCheck file;
    TAllocationMeter meter;
    EXPECT_TRUE(Ok(TEntryDecoder(std::string()).Decode(source, file, entry)));
    EXPECT_EQ(file.Written(), source.PlainSize());
    EXPECT_TRUE(file.Intact());
    return meter.Peak();
}

TEST(DecodeMemory, ACompressedEntryInflatingToMoreThan2GBHoldsWhatASmallOneHolds)
{
    const int64_t chunks = (int64_t(1) << 31) / TRepeatedZlibSource::kChunkPlain + 1;
    const int64_t small = PeakOfInflating(1);
    EXPECT_LT(small, kFixedBuffers);
    EXPECT_EQ(PeakOfInflating(chunks), small);
}

TEST(DecodeMemory, EveryStoredFormHoldsTheSameWhateverItsSize)
{
    for (const bool compress : {false, true}) {
        for (const std::string password : {"", "pw"}) {
            SCOPED_TRACE(std::string(compress ? "compressed" : "plain") + " password " + password);
            int64_t peaks[2];
            // The smaller entry already fills every buffer of the decoder.
            const size_t sizes[2] = {300000, size_t(3) << 20};
            for (int k = 0; k < 2; ++k) {
                TPackFile file{"f", CompressibleBytes(sizes[k], 5), compress, -1};
                TFileInfo entry;
                const std::vector<uint8_t> stored = EncodeFile(file, password, 1, entry);
                EXPECT_EQ(entry.Compressed, compress);
                TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
                TBytesCheck target(file.data);
                TAllocationMeter meter;
                EXPECT_TRUE(DecodeEntry(source, target, password, entry));
                peaks[k] = meter.Peak();
                EXPECT_TRUE(target.Complete());
            }
            EXPECT_LT(peaks[0], kFixedBuffers);
            EXPECT_EQ(peaks[1], peaks[0]);
        }
    }
}

TEST(DecodeMemory, OneDecoderTakesNothingMoreFromEntryToEntry)
{
    struct TStored {
        TPackFile file;
        TFileInfo entry;
        std::vector<uint8_t> bytes;
    };
    std::vector<TStored> entries;
    uint32_t seed = 1;
    for (const bool compress : {true, false, true, true, false})
        for (const size_t size : {size_t(0), size_t(70000), size_t(13)}) {
            TStored stored{{"f", CompressibleBytes(size, seed++), compress, -1}, {}, {}};
            stored.bytes = EncodeFile(stored.file, "pw", 6, stored.entry);
            entries.push_back(std::move(stored));
        }
    // Damaged data in the middle of the run: the entries after it still decode.
    TStored damaged = entries[1];
    damaged.bytes[damaged.bytes.size() / 2] ^= 0x55;
    entries.insert(entries.begin() + 4, damaged);

    TEntryDecoder decoder("pw");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (size_t i = 0; i < entries.size(); ++i) {
            const TStored& stored = entries[i];
            TReadOnlyMemoryStream source(stored.bytes.data(), static_cast<int64_t>(stored.bytes.size()));
            TBytesCheck target(stored.file.data);
            if (i == 4) {
                EXPECT_TRUE(FailsWith(decoder.Decode(source, target, stored.entry), TErrorKind::DecompressionError));
                continue;
            }
            TAllocationMeter meter;
            EXPECT_TRUE(Ok(decoder.Decode(source, target, stored.entry)));
            EXPECT_TRUE(target.Complete()) << "entry " << i;
            // The first round has set up the buffers, the inflate state and the keyed cipher.
            if (round == 1) {
                EXPECT_EQ(meter.Blocks(), 0) << "entry " << i;
            }
        }
    }
}

TEST(StreamWindow, ReadsItsBytesOnlyAndFailsWhereTheSourceEndsEarly)
{
    const std::vector<uint8_t> bytes = PatternBytes(100, 2);
    TReadOnlyMemoryStream source(bytes.data(), 100);
    EXPECT_TRUE(Ok(source.SetPosition(10)));
    TStreamWindow window(source, 30);
    EXPECT_EQ(window.Size(), 30);
    uint8_t out[64];
    EXPECT_EQ(window.Read(out, 64), 30);
    EXPECT_TRUE(std::equal(out, out + 30, bytes.begin() + 10));
    EXPECT_EQ(window.Read(out, 64), 0);
    EXPECT_EQ(source.Position(), 40);
    EXPECT_EQ(window.Seek(5, soBeginning), 5);
    EXPECT_EQ(source.Position(), 15);
    EXPECT_EQ(window.Read(out, 2), 2);
    EXPECT_EQ(out[0], bytes[15]);
    EXPECT_TRUE(FailsWith(window.Write(out, 1), TErrorKind::StreamError));

    EXPECT_TRUE(Ok(source.SetPosition(90)));
    TStreamWindow beyond(source, 30);
    EXPECT_TRUE(FailsWith(beyond.Read(out, 64), TErrorKind::StreamError));
}

// --- storage members ---

// The most the reader held at once while it extracted a member of data with every filter.
int64_t PeakOfExtracting(const std::vector<uint8_t>& data)
{
    TMemoryStream storage;
    {
        TPipedFile writer(nullptr, "pw", mfBlowFish | mfXORScrambler | mfZip, std::make_unique<TConnectedStream>(storage, 0));
        EXPECT_TRUE(writer.OpenWrite() && writer.WriteData(data.data(), static_cast<int32_t>(data.size())) &&
                    writer.Close())
            << LastError().Message;
    }
    TBytesCheck target(data);
    TAllocationMeter meter;
    {
        TPipedFile reader(nullptr, "pw", mfBlowFish | mfXORScrambler | mfZip, std::make_unique<TConnectedStream>(storage, 0));
        EXPECT_TRUE(reader.OpenRead() && reader.ExtractTo(target)) << LastError().Message;
    }
    EXPECT_TRUE(target.Complete());
    return meter.Peak();
}

TEST(DecodeMemory, AStorageMemberIsInflatedAsItIsReadWhateverItsSize)
{
    // Random bytes do not compress: the compressed member is as large as the plain one.
    // A member of 32 pieces already fills every buffer of the reader.
    const int64_t small = PeakOfExtracting(PatternBytes(size_t(1) << 20, 3));
    EXPECT_LT(small, kFixedBuffers);
    EXPECT_EQ(PeakOfExtracting(PatternBytes(size_t(6) << 20, 4)), small);
}

}  // namespace
