// Encodes the files of a package ahead of the writer on several threads. Each file is
// still one zlib stream made as the writer alone would make it, so the package's bytes do
// not depend on the number of threads; the writer takes the results in the package's order.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "EncoderSync.h"
#include "EntryEncoder.h"

class TParallelEncoder {
public:
    // Encodes files with the package's password and zlib level. threads: how many encode
    // ahead (0: none, the writer does all). budget: how many bytes of files may be encoded
    // ahead and not yet written; a larger file is left to the writer, which streams it.
    TParallelEncoder(const std::vector<TPackFile>& files, const std::string& password, int level, unsigned threads,
                     int64_t budget);
    // Stops the threads (after the file each is on) and waits for them.
    ~TParallelEncoder();
    TParallelEncoder(const TParallelEncoder&) = delete;
    TParallelEncoder& operator=(const TParallelEncoder&) = delete;

    // The stored bytes and table entry of file i, waiting for the thread on it. False for a
    // file beyond the budget (or without threads): the writer encodes it itself. Call for 0,
    // 1, 2, ...; raises the error a thread met on the file.
    bool Take(size_t i, std::vector<uint8_t>& stored, TFileInfo& entry);

private:
    enum class TState { Waiting, Encoding, Done, Writer };
    struct TSlot {
        TState state = TState::Waiting;
        std::vector<uint8_t> stored;
        TFileInfo entry;
        std::exception_ptr error;
    };

    void Work();
    void Stop();
    // Under the lock: the next file a thread may take, or -1 to wait (or end, when stopping).
    long NextForThread();

    const std::vector<TPackFile>& files_;
    const std::string& password_;
    const int level_;
    const int64_t budget_;
    std::vector<TSlot> slots_;
    TEncoderLock lock_;
    TEncoderSignal changed_;
    size_t next_ = 0;       // the first file nobody took yet
    int64_t ahead_ = 0;     // bytes of files taken by threads and not yet handed over
    bool stopping_ = false;
    TEncoderThreads threads_;
};
