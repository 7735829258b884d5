#include "setup/ybUtils.h"

#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"

bool SilentMode = false;
int32_t MaxLogSeverity = 0;
std::string SetupLog;

void LogMessage(int32_t severity, const std::string& title, const std::string& text)
{
    if (severity > MaxLogSeverity)
        MaxLogSeverity = severity;
    const char* kind = severity > 0 ? "Error" : "Hidden Message";
    const std::string separator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    if (SetupLog.empty())
        SetupLog = "Created on " + LocalDateTimeText() + separator;
    else
        SetupLog += separator;
    SetupLog += ConvertLineBreaks(std::string(kind) + " (" + title + "): \\n\\n" + text);
    if (severity > 0)
        throw ESilentAbort();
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
    return CreateFolder(folder);
}

std::string ReadStreamString(TStream& stream)
{
    const uint16_t length = ReadUInt16(stream);
    std::string text(length, '\0');
    if (length > 0)
        stream.ReadBuffer(&text[0], length);
    return text;
}

void WriteStreamString(TStream& stream, const std::string& text)
{
    const uint16_t length = static_cast<uint16_t>(text.size());
    WriteUInt16(stream, length);
    if (length > 0)
        stream.WriteBuffer(text.data(), length);
}
