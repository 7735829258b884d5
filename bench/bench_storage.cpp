// Extraction speed of a storage member: one 64 MB member stored through zlib, the XOR
// scrambler and Blowfish, extracted to a file by the storage access functions, beside the
// bare libraries doing the same decoding (Blowfish CBC over the whole stored member, the XOR
// transform in the writer's pieces, one-shot zlib inflate, one write). Best of three each.
//   bench_storage [FOLDER]     works in FOLDER (default: the current folder)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "MixedData.h"
#include "StgWriter.h"
#include "crypto/qxBlowFish.h"
#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "storage/qxStgImp.h"
#include "storage/qxsPipe.h"

namespace {

constexpr size_t kMemberSize = 64u << 20;
constexpr int kRounds = 3;
constexpr int32_t kMemberId = 7;
const char* const kPassword = "bench password";

// The benchmark stops at its first problem.
[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

// Blocks of every kind in turn, so that the member compresses as a product's files do.
std::vector<uint8_t> MixedMember()
{
    std::vector<uint8_t> member;
    member.reserve(kMemberSize);
    for (uint32_t i = 0; member.size() < kMemberSize; ++i) {
        const size_t size = std::min<size_t>(size_t(64 * 1024) << (i * 3 % 6), kMemberSize - member.size());
        const int kind = i % 10 < 5 ? 0 : i % 10 < 8 ? 1 : 2;
        const std::vector<uint8_t> block = MixedFile(size, kind, i + 1);
        member.insert(member.end(), block.begin(), block.end());
    }
    return member;
}

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        Fail("cannot read " + path);
    std::fseek(file, 0, SEEK_END);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (got != bytes.size())
        Fail("cannot read " + path);
    return bytes;
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The storage code's way: open, find the member, extract it to a file, close.
void ExtractWithStorage(const std::string& storage, const std::string& target)
{
    TStgHandle handle = 0;
    const TResult<TStgResult> result = StgOpen(storage.c_str(), kPassword, handle);
    if (!result)
        Fail(WithCause("StgOpen failed", TakeError().Message));
    if (*result != stgOK)
        Fail("StgOpen failed");
    TStgSearchRecord record;
    if (StgFindFirst(handle, nullptr, record) != stgOK || StgExtract(handle, record.ID, target.c_str()) != stgOK)
        Fail("extraction failed");
    StgFindClose(handle, record);
    StgClose(handle);
}

// The bare libraries: the stored member read from the file, decoded in whole buffers.
void ExtractWithLibraries(const std::string& storage, const std::string& target)
{
    const std::vector<uint8_t> file = ReadWhole(storage);
    // The one member starts right after the 200-byte header; its header holds 2 bytes, then
    // the 8-byte headers of the source, Blowfish, scrambler and zlib filters (InSize, OutSize).
    const size_t member = kStgHeaderSize;
    const size_t zipHeader = member + 2 + 3 * kFilterHeaderSize;
    const int32_t plainSize = Int32At(file, zipHeader);
    const int32_t compressedSize = Int32At(file, zipHeader + 4);
    const int32_t storedSize = Int32At(file, member + 2 + 4);
    std::vector<uint8_t> data(file.begin() + static_cast<long>(member + 2 + 4 * kFilterHeaderSize),
                              file.begin() + static_cast<long>(member + 2 + 4 * kFilterHeaderSize + storedSize));

    TBlowfish cipher;
    cipher.SetKey(kPassword);
    cipher.Decrypt(data.data(), storedSize);
    // The scrambler's result depends on where its pieces end: those of the writer.
    for (int32_t done = 0; done < compressedSize; done += kStgPieceSize)
        XORTransform(data.data() + done, std::min(kStgPieceSize, compressedSize - done), kStgScramblerKey);

    std::vector<uint8_t> plain(static_cast<size_t>(plainSize));
    uLongf length = static_cast<uLongf>(plain.size());
    if (uncompress(plain.data(), &length, data.data(), static_cast<uLong>(compressedSize)) != Z_OK ||
        length != plain.size())
        Fail("reference inflate failed");

    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out || std::fwrite(plain.data(), 1, plain.size(), out) != plain.size())
        Fail("cannot write " + target);
    std::fclose(out);
}

template <typename Body>
double Seconds(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string folder = argc > 1 ? argv[1] : ".";
        const std::string storage = folder + "/bench-storage.stg";
        const std::string target = folder + "/bench-storage.out";
        const std::vector<uint8_t> plain = MixedMember();

        TStgWriterOptions options;
        options.Flags = sfPassword | sfBlowFish | sfZip | sfXORScrambler;
        options.Password = kPassword;
        TStgWriterMember member;
        member.Name = "member.bin";
        member.ID = kMemberId;
        member.Data = plain;
        const double writing = Seconds([&] {
            if (!WriteStorageFile(storage, options, {member}))
                Fail(TakeError().Message);
        });

        double best[2] = {1e30, 1e30};
        for (int round = 0; round < kRounds; ++round) {
            best[0] = std::min(best[0], Seconds([&] { ExtractWithLibraries(storage, target); }));
            if (ReadWhole(target) != plain)
                Fail("the bare libraries decoded other bytes");
            std::remove(target.c_str());
            best[1] = std::min(best[1], Seconds([&] { ExtractWithStorage(storage, target); }));
            if (ReadWhole(target) != plain)
                Fail("the storage code extracted other bytes");
            std::remove(target.c_str());
        }
        std::remove(storage.c_str());

        const double mb = static_cast<double>(kMemberSize) / 1048576.0;
        std::printf("storage member of %.0f MB through zlib + XOR scrambler + Blowfish (written in %.1f s)\n", mb,
                    writing);
        std::printf("  StgExtract %7.1f MB/s   bare libraries %7.1f MB/s   ratio %.2f (target 0.85)\n",
                    mb / best[1], mb / best[0], best[0] / best[1]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_storage: %s\n", error.what());
        return 1;
    }
}
