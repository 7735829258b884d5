/*
 * Words the packer's messages and keeps one progress line redrawn in place. BytesRead and FileDone
 * advance the counts and both end in Show, which limits how often the line is drawn; Finish blanks
 * it. Show and Finish share the width and time of the last drawing.
 */
#include "PackProgress.h"

#include <cstdio>

#include "rtl/Text.h"

namespace {

constexpr double kInterval = 0.1;  // seconds between two updates of the line

// One decimal; Format takes no floating point (the setup program needs none).
std::string OneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Megabytes(int64_t bytes)
{
    return OneDecimal(static_cast<double>(bytes) / 1e6);
}

}  // namespace

std::string ProgressLine(int filesDone, int files, int64_t bytesDone, int64_t bytes, double seconds)
{
    // The count is padded to the digits of the total, so the line keeps its shape: 12 of 1948
    // prints as "  12/1948".
    std::string line = Format("%*d/%d files, %s of %s MB", static_cast<int>(std::to_string(files).size()), filesDone,
                              files, Megabytes(bytesDone).c_str(), Megabytes(bytes).c_str());
    // Both values end up as divisors, so neither may be zero. With 50 of 100 MB done in 2 s, the
    // rate is 25 MB/s and 2 s are left.
    if (seconds > 0 && bytesDone > 0) {
        const double rate = static_cast<double>(bytesDone) / seconds;
        const double left = static_cast<double>(bytes - bytesDone) / rate;
        line += Format(", %s MB/s, %d s left", Megabytes(static_cast<int64_t>(rate)).c_str(),
                       static_cast<int>(left + 0.5));
    }
    return line;
}

std::string ResultLine(const std::string& output, uint64_t outputSize, int files, int64_t raw, int64_t stored)
{
    std::string line = Format("wrote %s (%llu bytes): %d file%s, %lld bytes, packed into %lld bytes", output.c_str(),
                              static_cast<unsigned long long>(outputSize), files, files == 1 ? "" : "s",
                              static_cast<long long>(raw), static_cast<long long>(stored));
    // The package's head (the texts, the file table) is a few hundred bytes at least: a share
    // of a few files' bytes would only measure it, and mean nothing.
    if (stored < raw)
        line += " (" + OneDecimal(100.0 * static_cast<double>(stored) / static_cast<double>(raw)) + " % of their size)";
    return line;
}

std::string FileLine(const TFileInfo& entry)
{
    return Format("%s: %d -> %d bytes", entry.Name.c_str(), entry.ExtractedSize, entry.StoredSize);
}

TPackProgress::TPackProgress(const std::vector<TPackFile>& files, TVerbosity verbosity, std::FILE* progress,
                             std::FILE* report, std::function<double()> clock)
    : verbosity_(verbosity), progress_(verbosity == TVerbosity::Quiet ? nullptr : progress), report_(report),
      clock_(std::move(clock)), files_(static_cast<int>(files.size()))
{
    // An entry with no source path carries its bytes in data, so its size is taken from there.
    for (const TPackFile& file : files)
        bytes_ += file.sourcePath.empty() ? static_cast<int64_t>(file.data.size()) : file.sourceSize;
    start_ = clock_();
}

void TPackProgress::BytesRead(int64_t count)
{
    bytesDone_ += count;
    Show(false);
}

void TPackProgress::FileDone(const TPackFile&, const TFileInfo& entry)
{
    ++filesDone_;
    if (verbosity_ == TVerbosity::Verbose) {
        // Clears the line before the report is written and resets shown_, so that the Show below
        // draws again at once.
        Finish();
        std::fprintf(report_, "%s\n", FileLine(entry).c_str());
    }
    // The last file skips the interval; otherwise the line could stop short of the full count.
    Show(filesDone_ == files_);
}

void TPackProgress::Show(bool always)
{
    if (!progress_)
        return;
    const double now = clock_();
    if (!always && shown_ >= 0 && now - shown_ < kInterval)
        return;
    shown_ = now;
    std::string line = ProgressLine(filesDone_, files_, bytesDone_, bytes_, now - start_);
    const size_t width = line.size();
    // Spaces cover the tail of a longer line: 57 characters after 60 get 3 more. width_ takes the
    // length without them, since that tail is now blank.
    if (line.size() < width_)
        line.append(width_ - line.size(), ' ');
    width_ = width;
    std::fprintf(progress_, "\r%s", line.c_str());
    std::fflush(progress_);
}

void TPackProgress::Finish()
{
    if (!progress_ || width_ == 0)
        return;
    // The second return leaves the cursor at the start, where the next text begins.
    std::fprintf(progress_, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(progress_);
    width_ = 0;
    shown_ = -1;
}
