/*
 * Reads and writes the head and directory of a storage file. A fixed header of 200 bytes comes
 * first, then optional extra data behind its length, the member area, and a scrambled directory
 * made of a count and entries of 145 bytes. The directory's place is computed from the head, so
 * the head has to be read or filled in before a directory function is called. The two reading
 * functions try to put the stream back where it was; the writing ones do not.
 */
#include "storage/qxsMain.h"

#include <algorithm>
#include <cstring>

#include "rtl/Errors.h"
#include "storage/qxsPipe.h"

namespace {

uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLittleEndian32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// --- Records ---

uint16_t TStgRecord::GetU16(size_t at) const
{
    // Low byte first: the bytes 0x34 and 0x12 give 0x1234. The caller keeps at + 1 inside the
    // record.
    return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
}

int32_t TStgRecord::GetI32(size_t at) const
{
    return static_cast<int32_t>(LoadLittleEndian32(bytes_.data() + at));
}

void TStgRecord::SetU16(size_t at, uint16_t value)
{
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
}

void TStgRecord::SetI32(size_t at, int32_t value)
{
    StoreLittleEndian32(bytes_.data() + at, static_cast<uint32_t>(value));
}

void TStgHeader::SetPasswordCheck(const std::vector<uint8_t>& block)
{
    // The check block takes bytes 172 to 187. Zeroing them first fills up a block shorter than 16
    // bytes; a longer one is cut.
    std::fill(bytes_.begin() + 172, bytes_.begin() + 188, uint8_t(0));
    std::copy_n(block.begin(), std::min<size_t>(block.size(), 16), bytes_.begin() + 172);
}

std::string TStgDirEntry::Name() const
{
    // The first byte is the name's length. It is capped at 64 because a record from a file may
    // hold any value there.
    const size_t length = std::min<size_t>(bytes_[0], kStgNameMax);
    return std::string(reinterpret_cast<const char*>(bytes_.data() + 1), length);
}

void TStgDirEntry::SetName(const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), kStgNameMax);
    // Clears the whole field, so nothing of a longer earlier name stays behind the new one.
    std::fill(bytes_.begin(), bytes_.begin() + 1 + kStgNameMax, uint8_t(0));
    bytes_[0] = static_cast<uint8_t>(length);
    std::memcpy(bytes_.data() + 1, name.data(), length);
}

// --- Flags ---

uint32_t MemberFilterFlags(uint16_t headerFlags)
{
    // The same filter has different bits on each side: header flags 0x000C, zip and scrambler,
    // become 0x5.
    uint32_t flags = 0;
    if (headerFlags & sfZip)
        flags |= mfZip;
    if (headerFlags & sfXORScrambler)
        flags |= mfXORScrambler;
    if (headerFlags & sfBlowFish)
        flags |= mfBlowFish;
    return flags;
}

int32_t MemberHeaderSizeFor(uint32_t filterFlags)
{
    // One filter is counted even without flags. Flags 0x5 make three, so the result is 2 plus
    // three filter headers.
    int32_t filters = 1;
    for (uint32_t flag : {mfZip, mfBlowFish, mfXORScrambler})
        if (filterFlags & flag)
            ++filters;
    return 2 + kFilterHeaderSize * filters;
}

// --- Header and extra data ---

int32_t TStgFileHead::HeaderSize() const
{
    // With 10 bytes of extra data this is 200 + 4 + 10 = 214. Extra must be loaded for the result
    // to match the file.
    return Header.HasExtraData() ? kStgHeaderSize + 4 + static_cast<int32_t>(Extra.size()) : kStgHeaderSize;
}

namespace {

// Runs body with the stream's position saved and restored; the result is body's. A position
// that cannot be restored leaves the stream broken already, and its next use fails.
template <typename TBody>
auto KeepingPosition(TStream& stream, TBody body) -> decltype(body())
{
    const TResult<int64_t> position = stream.Position();
    YB_TRY(position);
    auto result = body();
    const bool failed = StatusOf(result).Failed();
    TError pending;
    // Taken out before the position is restored, because an error from restoring is discarded and
    // must not replace the one from body.
    if (failed)
        pending = TakeError();
    if (!stream.SetPosition(*position))
        DiscardError();
    if (failed)
        return Raise(std::move(pending));
    return result;
}

TResult<bool> ReadHeadAtStart(TStream& stream, TStgFileHead& head)
{
    YB_TRY(stream.SetPosition(0));
    YB_TRY(stream.ReadBuffer(head.Header.Bytes(), kStgHeaderSize));
    head.Extra.clear();
    if (!head.Header.HasExtraData())
        return true;
    int32_t length = 0;
    YB_TRY(ReadInt32(stream, length));
    const TResult<int64_t> left = BytesLeft(stream);
    YB_TRY(left);
    // Checked before allocating: the length comes from the file.
    if (length < 0 || length > *left)
        return false;
    head.Extra.resize(static_cast<size_t>(length));
    YB_TRY(stream.ReadBuffer(head.Extra.data(), length));
    return true;
}

// The result may be negative when the member area size read from the file is; ReadStgDirectory
// checks for that.
int64_t DirectoryPosition(const TStgFileHead& head)
{
    return int64_t(head.HeaderSize()) + head.Header.MemberAreaSize();
}

}  // namespace

TResult<bool> ReadStgFileHead(TStream& stream, TStgFileHead& head)
{
    return KeepingPosition(stream, [&]() -> TResult<bool> {
        // The test below asks whether reading worked, not which value read holds.
        TResult<bool> read = ReadHeadAtStart(stream, head);
        // A stream that ends too early holds no storage file; other failures are passed on.
        if (read || !LastError().Is(TErrorKind::StreamError))
            return read;
        DiscardError();
        return false;
    });
}

TStatus WriteStgFileHead(TStream& stream, const TStgFileHead& head)
{
    YB_TRY(stream.SetPosition(0));
    YB_TRY(stream.WriteBuffer(head.Header.Bytes(), kStgHeaderSize));
    if (!head.Header.HasExtraData())
        return TStatus::Success();
    YB_TRY(WriteInt32(stream, static_cast<int32_t>(head.Extra.size())));
    return stream.WriteBuffer(head.Extra.data(), static_cast<int32_t>(head.Extra.size()));
}

// --- Directory ---

namespace {

TStatus WriteScrambledEntry(TStream& stream, const TStgDirEntry& entry)
{
    // Scrambling works in place, so a copy keeps the caller's entry readable.
    TStgDirEntry scrambled = entry;
    TXORScrambler().Scramble(scrambled.Bytes(), kStgDirEntrySize);
    return stream.WriteBuffer(scrambled.Bytes(), kStgDirEntrySize);
}

}  // namespace

// Overwrites one entry: index 2 lies 4 + 2 * 145 = 294 bytes after the directory's start. The
// stored count does not change.
TStatus WriteStgDirEntry(TStream& stream, const TStgFileHead& head, int32_t index, const TStgDirEntry& entry)
{
    YB_TRY(stream.SetPosition(DirectoryPosition(head) + 4 + int64_t(index) * kStgDirEntrySize));
    return WriteScrambledEntry(stream, entry);
}

// A missing or cut-off directory is no failure: the result is Success with the whole entries found
// so far, perhaps none.
TStatus ReadStgDirectory(TStream& stream, const TStgFileHead& head, TStgDirectory& directory)
{
    directory.clear();
    const int64_t at = DirectoryPosition(head);
    return KeepingPosition(stream, [&] {
        if (at < 0)
            return TStatus::Success();
        const TResult<int64_t> size = stream.Size();
        YB_TRY(size);
        // The count alone needs 4 bytes, so in a file of 1000 bytes the last possible place for it
        // is 996.
        if (at > *size - 4)
            return TStatus::Success();
        TXORScrambler scrambler;
        YB_TRY(stream.SetPosition(at));
        uint8_t countBytes[4];
        const TResult<int32_t> got = stream.Read(countBytes, 4);
        YB_TRY(got);
        if (*got != 4)
            return TStatus::Success();
        scrambler.Unscramble(countBytes, 4);
        const int32_t count = static_cast<int32_t>(LoadLittleEndian32(countBytes));
        // No reservation for count: it is a number from the file; the file's end stops the loop.
        for (int32_t i = 0; i < count; ++i) {
            TStgDirEntry entry;
            const TResult<int32_t> n = stream.Read(entry.Bytes(), kStgDirEntrySize);
            YB_TRY(n);
            if (*n != kStgDirEntrySize)
                return TStatus::Success();
            scrambler.Unscramble(entry.Bytes(), kStgDirEntrySize);
            directory.push_back(TStgDirItem{entry.Name(), entry});
        }
        return TStatus::Success();
    });
}

// Keeps the order of the vector. Only Entry is stored, so a name changed in item.Name alone does
// not reach the file.
TStatus WriteStgDirectory(TStream& stream, const TStgFileHead& head, const TStgDirectory& directory)
{
    TXORScrambler scrambler;
    YB_TRY(stream.SetPosition(DirectoryPosition(head)));
    uint8_t countBytes[4];
    StoreLittleEndian32(countBytes, static_cast<uint32_t>(directory.size()));
    scrambler.Scramble(countBytes, 4);
    YB_TRY(stream.WriteBuffer(countBytes, 4));
    for (const TStgDirItem& item : directory)
        YB_TRY(WriteScrambledEntry(stream, item.Entry));
    return TStatus::Success();
}
