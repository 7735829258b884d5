#include "run/RunContext.h"

#include "rtl/FileSystem.h"

const char* const kSetupCompletedText = "Setup completed.";
const char* const kSetupAbortedText = "Setup aborted.";

void TRunLog::AppendLogEntry(int32_t severity, const std::string& title, const std::string& text)
{
    if (severity > maxSeverity_)
        maxSeverity_ = severity;
    const char* kind = severity > 0 ? "Error" : "Hidden Message";
    const std::string separator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    if (text_.empty())
        text_ = "Created on " + LocalDateTimeText() + separator;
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
    if (runEndLogged_)
        return;
    runEndLogged_ = true;
    AppendLogEntry(completed ? 0 : 8, "Setup Message Code 261", completed ? kSetupCompletedText : kSetupAbortedText);
}
