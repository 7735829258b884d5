// What ybpack tells while it packs: a progress line updated in place on a terminal, a line
// per file when asked to be verbose, and the result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "PackageWriter.h"

enum class TVerbosity { Quiet, Normal, Verbose };

// "  12/1948 files, 45.2 of 100.0 MB, 38.1 MB/s, 2 s left"
std::string ProgressLine(int filesDone, int files, int64_t bytesDone, int64_t bytes, double seconds);

// "wrote OUT (N bytes): F files, RAW bytes, packed into STORED bytes", and "(R % of their
// size)" only when the package is the smaller.
std::string ResultLine(const std::string& output, uint64_t outputSize, int files, int64_t raw, int64_t stored);

// "Docs\guide.txt: 5000 -> 31 bytes"
std::string FileLine(const TFileInfo& entry);

class TPackProgress : public TPackObserver {
public:
    // clock: seconds since any fixed point. The progress line goes to progress (a terminal)
    // when it is not null; file lines to report when verbose.
    TPackProgress(const std::vector<TPackFile>& files, TVerbosity verbosity, std::FILE* progress, std::FILE* report,
                  std::function<double()> clock);

    void FileStarted(const TPackFile&) override {}
    void BytesRead(int64_t count) override;
    void FileDone(const TPackFile& file, const TFileInfo& entry) override;
    // Clears the progress line.
    void Finish();

private:
    void Show(bool always);

    TVerbosity verbosity_;
    std::FILE* progress_;
    std::FILE* report_;
    std::function<double()> clock_;
    int files_ = 0, filesDone_ = 0;
    int64_t bytes_ = 0, bytesDone_ = 0;
    double start_ = 0, shown_ = -1;
    size_t width_ = 0;  // of the line on screen
};
