// General classes of the storage side: a byte queue that grows in chunks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "rtl/Errors.h"

// A first-in first-out byte queue made of chunks. Consumed chunks are kept for reuse
// (foRecycle), released (foRelease) or left where they are.
class TFIFOBuffer {
public:
    enum : uint32_t { foRecycle = 1, foFixedChunkSize = 2, foRelease = 4 };

    TFIFOBuffer(int32_t minChunkSize, uint32_t options, int32_t maxChunkSize);
    TFIFOBuffer(const TFIFOBuffer&) = delete;
    TFIFOBuffer& operator=(const TFIFOBuffer&) = delete;

    // Fails with a stream error "FIFO buffer overflow" when the queue would pass 2 GB.
    TStatus Write(const void* data, int32_t count);
    // Fails with a stream error "Read beyond end of FIFO buffer" when fewer than count bytes
    // are queued.
    TStatus Read(void* data, int32_t count);
    void Clear();

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    int32_t ReadOffset() const { return readOffset_; }
    int32_t MinChunkSize() const { return minChunkSize_; }
    int32_t MaxChunkSize() const { return maxChunkSize_; }
    int32_t ChunkCount() const { return static_cast<int32_t>(chunks_.size()); }
    // The data block of chunk index, to follow recycled chunks.
    const uint8_t* ChunkData(int32_t index) const { return chunks_[static_cast<size_t>(index)].data.get(); }

private:
    struct TChunk {
        int32_t size;
        std::unique_ptr<uint8_t[]> data;
    };
    // Where a position counted from the start of the first chunk falls.
    struct TLocation {
        size_t chunk;
        int32_t offset;
    };

    int32_t FreeSpace() const { return capacity_ - readOffset_ - count_; }
    void AddChunk(int32_t requestedSize);
    TLocation Locate(int32_t position) const;
    // Calls visit(chunk bytes, bytes done before them, length) for the count bytes from position.
    template <typename TVisit>
    void ForEachSpan(int32_t position, int32_t count, TVisit visit);
    void RecycleConsumedChunks();
    void ReleaseConsumedChunks();

    std::deque<TChunk> chunks_;
    bool recycle_;
    bool release_;
    int32_t minChunkSize_;
    int32_t maxChunkSize_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t readOffset_ = 0;
};
