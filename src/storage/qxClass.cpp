/*
 * Queues bytes in a row of chunks, with positions counted from the start of the first one. The
 * queued bytes begin at readOffset_ and run for count_; the room behind them, up to capacity_, is
 * free. Write adds chunks until the room suffices and then copies, while Read copies out and then
 * recycles or releases the used chunks. Both copy through ForEachSpan, which splits a range at the
 * chunk borders.
 */
#include "storage/qxClass.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/Errors.h"

namespace {

constexpr int32_t kLargestChunk = 262144;
constexpr int32_t kDefaultMinChunk = 255;
constexpr int32_t kDefaultMaxChunk = 65535;

bool ValidChunkSize(int32_t size) { return size >= 1 && size <= kLargestChunk; }

}  // namespace

// Sizes in the wrong order both fall back on the defaults: 1000 and 500 become 255 and 65535.
// Recycling wins when both it and releasing are asked for.
TFIFOBuffer::TFIFOBuffer(int32_t minChunkSize, uint32_t options, int32_t maxChunkSize)
    : recycle_((options & foRecycle) != 0),
      release_((options & foRelease) != 0 && (options & foRecycle) == 0),
      minChunkSize_(ValidChunkSize(minChunkSize) && minChunkSize <= maxChunkSize ? minChunkSize : kDefaultMinChunk),
      maxChunkSize_(ValidChunkSize(maxChunkSize) && maxChunkSize >= minChunkSize ? maxChunkSize : kDefaultMaxChunk)
{
    if (options & foFixedChunkSize)
        maxChunkSize_ = minChunkSize_;
}

void TFIFOBuffer::AddChunk(int32_t requestedSize)
{
    // May give less than was asked for, so Write calls this in a loop: with the default limits
    // 100000 bytes take a chunk of 65535 and one of 34465.
    const int32_t size = std::min(std::max(requestedSize, minChunkSize_), maxChunkSize_);
    chunks_.push_back(TChunk{size, std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(size)])});
    capacity_ += size;
}

TFIFOBuffer::TLocation TFIFOBuffer::Locate(int32_t position) const
{
    int32_t start = 0;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        if (position < start + chunks_[i].size)
            return TLocation{i, position - start};
        start += chunks_[i].size;
    }
    // One past the last chunk, which ends ForEachSpan's loop at once.
    return TLocation{chunks_.size(), 0};
}

template <typename TVisit>
void TFIFOBuffer::ForEachSpan(int32_t position, int32_t count, TVisit visit)
{
    TLocation at = Locate(position);
    int32_t done = 0;
    while (done < count && at.chunk < chunks_.size()) {
        TChunk& chunk = chunks_[at.chunk];
        const int32_t n = std::min(count - done, chunk.size - at.offset);
        visit(chunk.data.get() + at.offset, done, n);
        done += n;
        ++at.chunk;
        // Only the first chunk is entered midway. With chunks of 100 and 50, 80 bytes from
        // position 60 are visited as 40 and 40.
        at.offset = 0;
    }
}

TStatus TFIFOBuffer::Write(const void* data, int32_t count)
{
    if (count <= 0)
        return TStatus::Success();
    // Written as a subtraction because capacity_ + count could itself overflow.
    if (count > std::numeric_limits<int32_t>::max() - capacity_)
        return Raise(TErrorKind::StreamError, "FIFO buffer overflow");
    while (FreeSpace() < count)
        AddChunk(count - FreeSpace());
    const uint8_t* source = static_cast<const uint8_t*>(data);
    ForEachSpan(readOffset_ + count_, count, [source](uint8_t* inside, int32_t done, int32_t n) {
        std::memcpy(inside, source + done, static_cast<size_t>(n));
    });
    count_ += count;
    return TStatus::Success();
}

TStatus TFIFOBuffer::Read(void* data, int32_t count)
{
    if (count > count_)
        return Raise(TErrorKind::StreamError, "Read beyond end of FIFO buffer");
    if (count <= 0)
        return TStatus::Success();
    uint8_t* target = static_cast<uint8_t*>(data);
    ForEachSpan(readOffset_, count, [target](uint8_t* inside, int32_t done, int32_t n) {
        std::memcpy(target + done, inside, static_cast<size_t>(n));
    });
    // The counters change only after the copy, since the steps below may move or free the chunks
    // just read.
    count_ -= count;
    readOffset_ += count;
    if (recycle_)
        RecycleConsumedChunks();
    else if (release_)
        ReleaseConsumedChunks();
    return TStatus::Success();
}

// Consumed chunks move to the end of the list, where later writes fill them again.
void TFIFOBuffer::RecycleConsumedChunks()
{
    // An empty queue starts again at the first chunk, so no chunk needs to move.
    if (count_ == 0 && !chunks_.empty())
        readOffset_ = 0;
    while (!chunks_.empty() && readOffset_ >= chunks_.front().size) {
        // Taking the front chunk away shifts all positions down by its size: offset 120 becomes 20
        // after a chunk of 100. capacity_ stays, as the chunk is kept.
        readOffset_ = std::max(readOffset_ - chunks_.front().size, 0);
        chunks_.push_back(std::move(chunks_.front()));
        chunks_.pop_front();
    }
}

void TFIFOBuffer::ReleaseConsumedChunks()
{
    // An empty queue gives up its partly read chunk as well; std::max then keeps the offset from
    // going negative.
    while (!chunks_.empty() && (readOffset_ >= chunks_.front().size || count_ == 0)) {
        readOffset_ = std::max(readOffset_ - chunks_.front().size, 0);
        capacity_ -= chunks_.front().size;
        chunks_.pop_front();
    }
}

void TFIFOBuffer::Clear()
{
    chunks_.clear();
    capacity_ = 0;
    count_ = 0;
    readOffset_ = 0;
}
