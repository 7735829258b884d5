#include "ParallelEncoder.h"

#include "ToolErrors.h"
#include "rtl/Streams.h"

TParallelEncoder::TParallelEncoder(const std::vector<TPackFile>& files, const std::string& password, int level,
                                   unsigned threads, int64_t budget)
    : files_(files), password_(password), level_(level), budget_(budget), slots_(files.size())
{
    try {
        for (unsigned i = 0; i < threads && i < files.size(); ++i)
            threads_.Start([this] { Work(); });
    } catch (...) {
        Stop();
        throw;
    }
}

TParallelEncoder::~TParallelEncoder()
{
    Stop();
}

void TParallelEncoder::Stop()
{
    {
        std::lock_guard<TEncoderLock> guard(lock_);
        stopping_ = true;
    }
    changed_.NotifyAll();
    threads_.JoinAll();
}

long TParallelEncoder::NextForThread()
{
    while (next_ < slots_.size()) {
        const int64_t size = PlannedSize(files_[next_]);
        if (size > budget_) {
            // Too large to hold: the writer streams it when it gets there.
            slots_[next_++].state = TState::Writer;
            continue;
        }
        if (ahead_ > 0 && ahead_ + size > budget_)
            return -1;
        ahead_ += size;
        slots_[next_].state = TState::Encoding;
        return static_cast<long>(next_++);
    }
    return -1;
}

void TParallelEncoder::Work()
{
    TEncoderGuard guard(lock_);
    while (!stopping_) {
        const size_t before = next_;
        const long index = NextForThread();
        // Files left to the writer: it may be waiting for one of them already.
        if (next_ != before + (index < 0 ? 0 : 1))
            changed_.NotifyAll();
        if (index < 0) {
            if (next_ >= slots_.size())
                return;
            changed_.Wait(guard);
            continue;
        }
        TSlot& slot = slots_[static_cast<size_t>(index)];
        guard.unlock();
        try {
            const TPackFile& file = files_[static_cast<size_t>(index)];
            // An entry never takes more room than the file's bytes and the last cipher block.
            slot.stored.reserve(static_cast<size_t>(PlannedSize(file) + 8));
            TAppendStream stream(slot.stored);
            EncodeFileTo(file, password_, level_, stream, slot.entry);
        } catch (...) {
            slot.error = std::current_exception();
        }
        guard.lock();
        slot.state = TState::Done;
        changed_.NotifyAll();
    }
}

bool TParallelEncoder::Take(size_t i, std::vector<uint8_t>& stored, TFileInfo& entry)
{
    TEncoderGuard guard(lock_);
    TSlot& slot = slots_[i];
    if (threads_.Empty() && slot.state == TState::Waiting) {
        slot.state = TState::Writer;
        ++next_;
    }
    // Every file within the budget is the threads' (they never wait for the writer at a file
    // it has not reached, so they get there), a larger one the writer's.
    changed_.Wait(guard, [&slot] { return slot.state == TState::Done || slot.state == TState::Writer; });
    if (slot.state == TState::Writer)
        return false;
    ahead_ -= PlannedSize(files_[i]);
    changed_.NotifyAll();
    std::exception_ptr error = slot.error;
    stored = std::move(slot.stored);
    slot.stored.clear();
    entry = slot.entry;
    guard.unlock();
    if (error)
        std::rethrow_exception(error);
    return true;
}
