#include "setup/ybUtils.h"

#include <utility>

#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "setup/ybStrings.h"

bool SilentMode = false;
bool SilentSwitch = false;
int32_t MaxLogSeverity = 0;
std::string SetupLog;

void AppendLogEntry(int32_t severity, const std::string& title, const std::string& text)
{
    if (severity > MaxLogSeverity)
        MaxLogSeverity = severity;
    const char* kind = severity > 0 ? "Error" : "Hidden Message";
    const std::string separator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    if (SetupLog.empty())
        SetupLog = "Created on " + LocalDateTimeText() + separator;
    else
        SetupLog += separator;
    SetupLog += std::string(kind) + " (" + title + "): \r\n\r\n" + text;
}

namespace {
bool runEndLogged = false;
}

void LogRunEnd(bool completed)
{
    if (std::exchange(runEndLogged, true))
        return;
    AppendLogEntry(completed ? 0 : 8, "Setup Message Code 261", completed ? kSetupCompletedText : kSetupAbortedText);
}

bool RunEndLogged()
{
    return runEndLogged;
}

TStatus LogMessage(int32_t severity, const std::string& title, const std::string& text)
{
    AppendLogEntry(severity, title, text);
    if (severity > 0)
        return RaiseSilentAbort();
    return TStatus::Success();
}


bool CreateFolderTree(const std::string& path)
{
    if (path.empty())
        return false;
    if (FolderExists(path))
        return true;
    const std::string folder = StripTrailingBackslash(path);
    const std::string parent = FolderPart(folder);
    if (!FolderExists(parent) && (parent == folder || !CreateFolderTree(parent)))
        return false;
    if (!CreateFolder(folder))
        return false;
    TCreatedFolders::Note(folder);
    return true;
}

TStatus ReadStreamString(TStream& stream, std::string& text)
{
    uint16_t length = 0;
    YB_TRY(ReadUInt16(stream, length));
    text.assign(length, '\0');
    return stream.ReadBuffer(&text[0], length);
}

TStatus WriteStreamString(TStream& stream, const std::string& text)
{
    const uint16_t length = static_cast<uint16_t>(text.size());
    YB_TRY(WriteUInt16(stream, length));
    return stream.WriteBuffer(text.data(), length);
}
