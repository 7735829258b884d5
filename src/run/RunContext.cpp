/*
 * Builds a run's log as one text in memory and keeps the highest severity seen. The entries of
 * TRunContext pass through TRunLog::AppendLogEntry; LogMessage also turns a severity above 0 into
 * a failure, after logging it.
 */
#include "run/RunContext.h"

#include "rtl/FileSystem.h"

const char* const kSetupCompletedText = "Setup completed.";
const char* const kSetupAbortedText = "Setup aborted.";

namespace {

const char* const kLogStart = "Created on ";

}  // namespace

bool TRunLog::StartsAsLog(const std::string& head)
{
    const std::string utf8Mark = "\xEF\xBB\xBF";
    // A head shorter than the mark or the opening words simply compares unequal.
    const std::string text = head.compare(0, utf8Mark.size(), utf8Mark) == 0 ? head.substr(utf8Mark.size()) : head;
    return text.compare(0, std::string(kLogStart).size(), kLogStart) == 0;
}

void TRunLog::AppendLogEntry(int32_t severity, const std::string& title, const std::string& text)
{
    if (severity > maxSeverity_)
        maxSeverity_ = severity;
    const char* kind = severity > 0 ? "Error" : "Hidden Message";
    const std::string separator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    // Only the first entry brings the opening line that StartsAsLog looks for.
    if (text_.empty())
        text_ = kLogStart + LocalDateTimeText() + separator;
    else
        text_ += separator;
    text_ += std::string(kind) + " (" + title + "): \r\n\r\n" + text;
}

TStatus TRunContext::LogMessage(int32_t severity, const std::string& title, const std::string& text)
{
    AppendLogEntry(severity, title, text);
    if (severity > 0)
        return RaiseSilentAbort();
    return TStatus::Success();
}

void TRunContext::LogSkippedFile(const std::string& title, const std::string& path, const std::string& errorText)
{
    AppendLogEntry(8, title, "Skipped (Ignore): \"" + path + "\"\r\n\r\n" + errorText);
}

void TRunContext::LogRunEnd(bool completed)
{
    // The first outcome reported stands: a later call adds no entry and leaves the severity alone.
    if (runEndLogged_)
        return;
    runEndLogged_ = true;
    AppendLogEntry(completed ? 0 : 8, "Setup Message Code 261", completed ? kSetupCompletedText : kSetupAbortedText);
}
