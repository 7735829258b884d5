/*
 * Builds the uninstaller's messages and log names from the names, paths and lists passed in,
 * keeping no state between calls. Both lists of the closing message go through one helper that
 * limits their length.
 */
#include "uninst/qxUninstTexts.h"

#include "rtl/Paths.h"

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be local to this file.
const char* const kUninstTitle = "Uninstall";

namespace {

const size_t kListedLines = 15;

// Each entry brings its own leading line break, so a heading that ends in one gets a blank line
// below it. With 18 lines, 15 are shown and "... and 3 more." follows; with exactly 15 nothing is
// added.
void AppendList(std::string& text, const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size() && i < kListedLines; ++i)
        text += "\r\n" + lines[i];
    if (lines.size() > kListedLines)
        text += "\r\n... and " + std::to_string(lines.size() - kListedLines) + " more.";
}

}  // namespace

std::string ConfirmRemovalText(const std::string& programName)
{
    return "Remove " + programName + " and all of its files?";
}

std::string RemovingText(const std::string& programName)
{
    return "Removing " + programName + "...";
}

std::string ClosingText(const std::string& programName, const std::vector<std::string>& notRemoved,
                        const std::vector<std::string>& kept, bool finished)
{
    std::string text;
    if (!finished) {
        text = programName + " was not removed whole: it stays registered, so that the uninstall can be run again "
                             "to remove what is left. What could not be removed:\r\n";
        AppendList(text, notRemoved);
    } else if (notRemoved.empty()) {
        text = programName + " was removed.";
    } else {
        text = programName + " was removed, but some items could not be removed:\r\n";
        AppendList(text, notRemoved);
    }
    // Kept folders are listed after any of the three outcomes, with their own limit.
    if (!kept.empty()) {
        text += "\r\n\r\n";
        AppendList(text, kept);
    }
    return text;
}

std::string RunEndText(bool complete)
{
    return complete ? "Uninstall completed." : "Uninstall completed, but some items could not be removed.";
}

std::string UninstLogPath(const std::string& infoPath)
{
    const std::string name = FileNamePart(infoPath);
    // The dot is sought in the name alone, so "C:\v1.2\App" gives "C:\v1.2\App.log".
    const size_t dot = name.find_last_of('.');
    return infoPath.substr(0, infoPath.size() - name.size()) + (dot == std::string::npos ? name : name.substr(0, dot)) +
           ".log";
}

std::string NumberedLogPath(const std::string& logPath, int number)
{
    const std::string name = FileNamePart(logPath);
    // Without a dot, npos makes substr take the whole name.
    return logPath.substr(0, logPath.size() - name.size()) + name.substr(0, name.find_last_of('.')) + " (" +
           std::to_string(number) + ").log";
}

std::string KeptForNextRunText(const std::string& infoPath)
{
    return "The registration and the information file \"" + infoPath +
           "\" are kept: the product was not removed whole. Once the causes above are dealt with, "
           "uninstall it again to remove what is left.";
}
