/*
 * Replaces the global operator new and delete to count heap use while a meter object lives. Every
 * form of new here ends in Take and every delete in Give, and a head before the caller's bytes
 * tells Give what to take off the count. The totals belong to the whole program, so starting a
 * meter also zeroes them for one already running.
 */
#include "support/AllocationMeter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> meters{0};
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> blocks{0};

// Each block carries its size and whether a meter counted it, ahead of the caller's bytes.
struct alignas(std::max_align_t) TBlockHead {
    size_t size;
    bool counted;
};

void* Take(size_t size)
{
    // A request for 0 bytes still gets one, so that the address returned lies inside its own
    // block.
    auto* head = static_cast<TBlockHead*>(std::malloc(sizeof(TBlockHead) + (size ? size : 1)));
    if (!head)
        throw std::bad_alloc();
    head->size = size;
    head->counted = meters.load(std::memory_order_relaxed) > 0;
    if (head->counted) {
        const int64_t now = held += static_cast<int64_t>(size);
        int64_t top = peak.load(std::memory_order_relaxed);
        // A failed exchange reloads top, so the loop also ends when another thread has set a
        // higher peak: with now 150 and top 100, a 180 stops it.
        while (now > top && !peak.compare_exchange_weak(top, now)) {
        }
        ++blocks;
    }
    return head + 1;
}

void Give(void* block) noexcept
{
    if (!block)
        return;
    TBlockHead* head = static_cast<TBlockHead*>(block) - 1;
    // A block taken while no meter ran was never added to held, so it is not subtracted.
    if (head->counted)
        held -= static_cast<int64_t>(head->size);
    std::free(head);
}

}  // namespace

TAllocationMeter::TAllocationMeter()
{
    held = 0;
    peak = 0;
    blocks = 0;
    ++meters;
}

TAllocationMeter::~TAllocationMeter() { --meters; }

int64_t TAllocationMeter::Peak() const { return peak; }

int64_t TAllocationMeter::Blocks() const { return blocks; }

void* operator new(size_t size) { return Take(size); }
void* operator new[](size_t size) { return Take(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Take(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, size_t) noexcept { Give(block); }
void operator delete[](void* block, size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
