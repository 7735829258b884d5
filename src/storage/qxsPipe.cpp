/*
 * Moves a storage member's plain bytes to and from the storage file through a stack of filters,
 * whose innermost stage alone touches the file. Writing runs from the top filter inward and counts
 * sizes on the way; closing the chain stores them in front of the data. Reading loads those sizes
 * at open, and the innermost stored size then limits what is delivered. The pipeline keeps the
 * filters in order and derives from it where the headers and the data lie. Scrambling depends on
 * how the data is cut, so reader and writer must use the same pieces.
 */
#include "storage/qxsPipe.h"

#include <algorithm>

#include "rtl/Errors.h"
#include "storage/qxsConst.h"

// --- TConnectedStream ---

TConnectedStream::TConnectedStream(TStream& stream, int32_t base) : base_(base), stream_(stream) {}

TResult<int32_t> TConnectedStream::Read(void* buffer, int32_t count) { return stream_.Read(buffer, count); }

TResult<int32_t> TConnectedStream::Write(const void* buffer, int32_t count) { return stream_.Write(buffer, count); }

// Works in window coordinates. With base 200 and an underlying stream of 1000 bytes the window's
// size is 800, so offset -10 from soEnd goes to 790 in the window, 990 in the stream.
TResult<int64_t> TConnectedStream::Seek(int64_t offset, int origin)
{
    const bool moves = origin == soBeginning || origin == soCurrent || origin == soEnd;
    TResult<int64_t> from = int64_t(0);
    if (origin == soCurrent)
        from = GetWindowPosition();
    else if (origin == soEnd)
        from = GetWindowSize();
    YB_TRY(from);
    if (moves)
        YB_TRY(SetWindowPosition(*from + offset));
    return GetWindowPosition();
}

namespace {

// A size or position of the underlying stream counted from base.
TResult<int64_t> FromBase(TResult<int64_t> streamValue, int32_t base)
{
    YB_TRY(streamValue);
    return *streamValue - base;
}

}  // namespace

TResult<int64_t> TConnectedStream::GetWindowSize() { return FromBase(stream_.Size(), base_); }

TResult<int64_t> TConnectedStream::GetWindowPosition() { return FromBase(stream_.Position(), base_); }

TStatus TConnectedStream::SetWindowPosition(int64_t position) { return stream_.SetPosition(base_ + position); }

// --- Scramblers ---

void XORTransform(void* data, int32_t length, uint32_t key)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    const int32_t words = length > 0 ? length / 4 : 0;
    // Going byte by byte, lowest key byte first, gives the same result on any byte order and needs
    // no aligned data.
    for (int32_t i = 0; i < words; ++i)
        for (int j = 0; j < 4; ++j)
            bytes[4 * i + j] ^= static_cast<uint8_t>(key >> (8 * j));
    // For length 10 there are two whole words: bytes 0 to 7 take the full key, byte 8 stays as it
    // is and byte 9 takes the low key byte. Stored members depend on this layout, so the start
    // index must not change.
    for (int32_t i = 4 * words + 1; i < length; ++i)
        bytes[i] ^= static_cast<uint8_t>(key);
}

void TXORScrambler::Scramble(void* data, int32_t length) { XORTransform(data, length, kStgScramblerKey); }

// XOR with the same key undoes itself, so both directions share one transform.
void TXORScrambler::Unscramble(void* data, int32_t length) { XORTransform(data, length, kStgScramblerKey); }

// --- TDataFilter ---

TDataFilter::TDataFilter(std::unique_ptr<TDataFilter> inner) : inner_(std::move(inner)) {}

TResult<int32_t> TDataFilter::Read(void* buffer, int32_t count)
{
    const TResult<int32_t> n = inner_ ? inner_->Read(buffer, count) : 0;
    YB_TRY(n);
    bytesRead_ += *n;
    return n;
}

TResult<int32_t> TDataFilter::Write(const void* buffer, int32_t count)
{
    if (!inner_)
        return 0;
    header_.InSize += count;
    header_.OutSize += count;
    return inner_->Write(buffer, count);
}

TResult<int64_t> TDataFilter::Seek(int64_t, int)
{
    return InvalidStreamOperation();
}

TStatus TDataFilter::Open(uint8_t mode)
{
    mode_ = mode;
    open_ = true;
    // The header comes from the member, not through the inner filter, so it can be loaded before
    // the inner stage is open.
    if (Reading() && loadHeader_)
        YB_TRY(loadHeader_(*this, header_));
    if (inner_)
        YB_TRY(inner_->Open(mode));
    return TStatus::Success();
}

TStatus TDataFilter::Close()
{
    // A filter opened for reading has nothing to flush or store; closing it only clears its own
    // mark.
    if (open_ && !Reading()) {
        // The flush may still push bytes inward and change the sizes, so it has to precede the
        // inner close and the storing of this header.
        YB_TRY(Flush());
        if (inner_)
            YB_TRY(inner_->Close());
        if (storeHeader_)
            YB_TRY(storeHeader_(*this, header_));
    }
    open_ = false;
    return TStatus::Success();
}

// Closing a chain flushes at every level, and each flush passes inward, so an inner filter is
// flushed more than once. Overrides must bear a repeated call.
TStatus TDataFilter::Flush()
{
    return inner_ ? inner_->Flush() : TStatus::Success();
}

TStatus TDataFilter::CheckReadComplete()
{
    return inner_ ? inner_->CheckReadComplete() : TStatus::Success();
}

void TDataFilter::SetHeaderEvents(THeaderEvent store, THeaderEvent load)
{
    storeHeader_ = std::move(store);
    loadHeader_ = std::move(load);
}

// --- TSourceFilter ---

TSourceFilter::TSourceFilter(TStream* storage) : TDataFilter(nullptr), storage_(storage) {}

namespace {

// The failure of a source filter without a storage stream.
TStatus NoStorage()
{
    return RaiseSilentAbort();
}

}  // namespace

TResult<int32_t> TSourceFilter::Read(void* buffer, int32_t count)
{
    if (!storage_)
        return NoStorage();
    // With a stored size of 100 and 90 bytes delivered, a request for 32 is cut to 10; once all
    // are delivered it is cut to 0. This keeps a reader out of whatever follows the member.
    const int32_t left = std::max(GetOutSize() - BytesRead(), 0);
    const int32_t wanted = std::min(std::max(count, 0), left);
    const TResult<int32_t> n = storage_->Read(buffer, wanted);
    YB_TRY(n);
    if (*n < wanted)
        return Raise(TErrorKind::StreamError, "The storage file ends inside a member");
    BytesRead() += *n;
    return n;
}

TResult<int32_t> TSourceFilter::Write(const void* buffer, int32_t count)
{
    if (!storage_)
        return NoStorage();
    MutableHeader().InSize += count;
    YB_TRY(storage_->WriteBuffer(buffer, count));
    // Counted only after the write succeeded, so a failed piece is missing from the size that
    // later limits reading.
    MutableHeader().OutSize += count;
    return count;
}

TResult<int64_t> TSourceFilter::Seek(int64_t offset, int origin)
{
    if (!storage_)
        return NoStorage();
    return storage_->Seek(offset, origin);
}

// --- Scrambler filters ---

TScramblerFilter::TScramblerFilter(std::unique_ptr<TDataFilter> inner, std::unique_ptr<TScrambler> scrambler)
    : TDataFilter(std::move(inner)), scrambler_(std::move(scrambler))
{
}

// The buffer must have room for count bytes even when fewer arrive, since the transform runs over
// all of them. Bytes past the returned number carry no data.
TResult<int32_t> TScramblerFilter::Read(void* buffer, int32_t count)
{
    const TResult<int32_t> n = TDataFilter::Read(buffer, count);
    YB_TRY(n);
    // The requested count, not n: the pieces must be those of the writer.
    if (scrambler_)
        scrambler_->Unscramble(buffer, count);
    return n;
}

TResult<int32_t> TScramblerFilter::Write(const void* buffer, int32_t count)
{
    // A count of zero or less must not reach the copy below, whose range would be invalid for a
    // negative one.
    if (count <= 0)
        return TDataFilter::Write(buffer, count);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    std::vector<uint8_t> copy(bytes, bytes + count);
    if (scrambler_)
        scrambler_->Scramble(copy.data(), count);
    return TDataFilter::Write(copy.data(), count);
}

TXORScramblerFilter::TXORScramblerFilter(std::unique_ptr<TDataFilter> inner)
    : TScramblerFilter(std::move(inner), std::make_unique<TXORScrambler>())
{
}

std::unique_ptr<TDataFilter> TXORScramblerFilter::Create(std::unique_ptr<TDataFilter> inner)
{
    return std::make_unique<TXORScramblerFilter>(std::move(inner));
}

// --- TPipeline ---

TPipeline::TPipeline(TStream& storage) : storage_(storage)
{
    auto source = std::make_unique<TSourceFilter>(&storage);
    source_ = source.get();
    Push(std::move(source));
}

void TPipeline::Push(std::unique_ptr<TDataFilter> filter)
{
    // The events hold this pipeline's address, one reason it must not be copied.
    filter->SetHeaderEvents(
        [this](TDataFilter& f, TFilterHeader& h) { return TransferHeader(f, h, true); },
        [this](TDataFilter& f, TFilterHeader& h) { return TransferHeader(f, h, false); });
    // The plain pointer stays good because each new filter owns the former top. A factory that
    // dropped its inner filter would leave a dangling entry here.
    filters_.push_back(filter.get());
    top_ = std::move(filter);
    dataOffset_ = HeaderOffset(FilterCount() - 1);
}

void TPipeline::AddFilter(TFilterFactory kind) { Push(kind(std::move(top_))); }

void TPipeline::AddPasswordFilter(TPasswordFilterFactory kind, const std::string& password)
{
    std::unique_ptr<TPswProtectedFilter> filter = kind(std::move(top_));
    filter->SetPassword(password);
    Push(std::move(filter));
}

// With 8-byte headers, k = -1 gives 2, k = 0 gives 10 and k = 1 gives 18. Filter 1's header
// therefore starts at 10, right after filter 0's.
int32_t TPipeline::HeaderOffset(int32_t k) const
{
    int32_t offset = baseHeaderOffset_;
    const int32_t last = std::min(k, FilterCount() - 1);
    for (int32_t i = 0; i <= last; ++i)
        offset += filters_[static_cast<size_t>(i)]->HeaderSize();
    return offset;
}

int32_t TPipeline::IndexOf(const TDataFilter& filter) const
{
    const auto found = std::find(filters_.begin(), filters_.end(), &filter);
    return found == filters_.end() ? -1 : static_cast<int32_t>(found - filters_.begin());
}

TStatus TPipeline::TransferHeader(TDataFilter& filter, TFilterHeader& header, bool store)
{
    const int32_t k = IndexOf(filter);
    if (k < 0)
        return TStatus::Success();
    // Remembered and put back at the end, so that header transfers do not disturb the place where
    // the data is being read or written.
    const TResult<int64_t> position = storage_.Position();
    YB_TRY(position);
    YB_TRY(storage_.SetPosition(HeaderOffset(k - 1)));
    if (store) {
        YB_TRY(WriteInt32(storage_, header.InSize));
        YB_TRY(WriteInt32(storage_, header.OutSize));
    } else {
        YB_TRY(ReadInt32(storage_, header.InSize));
        YB_TRY(ReadInt32(storage_, header.OutSize));
    }
    return storage_.SetPosition(*position);
}

TStatus TPipeline::Open(uint8_t mode)
{
    mode_ = mode;
    // Set before the filters open, so that CloseAfterFailure also closes a chain whose opening
    // failed half-way.
    open_ = true;
    YB_TRY(top_->Open(mode));
    // When writing, this skips the room for the headers, which are filled in only at the close.
    // Three filters put the data at 2 + 3 * 8 = 26.
    return storage_.SetPosition(dataOffset_);
}

TStatus TPipeline::Close()
{
    // Cleared first: a close that fails is not tried again by CloseAfterFailure.
    open_ = false;
    return top_->Close();
}

TStatus TPipeline::CloseAfterFailure()
{
    // Taken out before closing, which may raise an error of its own; that one is dropped and this
    // one raised again.
    TError failure = TakeError();
    if (open_ && !Close())
        DiscardError();
    return Raise(std::move(failure));
}

int32_t TPipeline::GetDataSize() const { return top_->GetInSize(); }

TStatus TPipeline::ExtractTo(TStream& target)
{
    YB_TRY(storage_.SetPosition(dataOffset_));
    const int32_t size = std::max(GetDataSize(), 0);
    // Zeroed, so that nothing stale can reach the target even from a misbehaving filter.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(size, kStgPieceSize)));
    int32_t done = 0;
    // The body runs once even for an empty member, asking the chain for 0 bytes.
    do {
        const int32_t piece = std::min(size - done, static_cast<int32_t>(buffer.size()));
        const TResult<int32_t> n = top_->Read(buffer.data(), piece);
        YB_TRY(n);
        if (*n != piece)
            return Raise(TErrorKind::StreamError, "The member holds fewer bytes than its recorded size");
        YB_TRY(target.WriteBuffer(buffer.data(), piece));
        done += piece;
    } while (done < size);
    // Damage that still yields the recorded number of bytes shows only at the data's end.
    return top_->CheckReadComplete();
}

TStatus CopyStreamRange(TStream& source, TStream& target, int64_t sourcePosition, int64_t targetPosition,
                        int64_t count)
{
    if (sourcePosition != -1)
        YB_TRY(source.SetPosition(sourcePosition));
    if (targetPosition != -1)
        YB_TRY(target.SetPosition(targetPosition));
    if (count == -1) {
        // Measured after the source was positioned, so it counts from the place where copying
        // starts.
        const TResult<int64_t> left = BytesLeft(source);
        YB_TRY(left);
        count = *left;
    }
    if (count <= 0)
        return TStatus::Success();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kStgPieceSize)));
    int64_t done = 0;
    while (done < count) {
        // With pieces of 32764 bytes, 70000 bytes go as 32764, 32764 and 4472. TZipFilter's flush
        // writes through here, and its reader asks for the same pieces, which a scrambler in
        // between relies on.
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size())));
        YB_TRY(source.ReadBuffer(buffer.data(), piece));
        YB_TRY(target.Write(buffer.data(), piece));
        done += piece;
    }
    return TStatus::Success();
}
