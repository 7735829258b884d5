// The folder parts of the file system that are the same on every platform.
#include <algorithm>
#include <utility>

#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

namespace {

// The drive root (C:\), the UNC share (\\server\share) or the first name, then the names
// below it; a trailing empty name is dropped.
std::vector<std::string> SplitFolders(const std::string& path)
{
    // C:\a\b gives "C:\", "a" and "b"; \\server\share\a gives "\\server\share" and "a".
    std::vector<std::string> elements;
    size_t start;
    if (path.size() >= 2 && path[1] == ':') {
        // For a bare "C:" this takes just the two characters, and start lies past the end, so the
        // loop below adds nothing.
        elements.push_back(path.substr(0, 3));
        start = 3;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        const size_t server = path.find('\\', 2);
        const size_t share = server == std::string::npos ? std::string::npos : path.find('\\', server + 1);
        elements.push_back(path.substr(0, share));
        start = share == std::string::npos ? path.size() : share + 1;
    } else {
        const size_t first = path.find('\\');
        elements.push_back(path.substr(0, first));
        start = first == std::string::npos ? path.size() : first + 1;
    }
    while (start < path.size()) {
        // Where no further backslash follows, find gives npos and min turns it into the end of the
        // path.
        const size_t stop = std::min(path.find('\\', start), path.size());
        elements.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    if (elements.size() > 1 && elements.back().empty())
        elements.pop_back();
    return elements;
}

// The innermost living TCreatedFolders, or null; MakeFolders reaches it through Note without being
// handed it.
TCreatedFolders* activeFolderNotes = nullptr;

}  // namespace

bool FolderExists(const std::string& path)
{
    switch (path.size()) {
    case 0:
    case 1: return false;
    // Two characters count as a drive by the colon alone; the letter is not checked.
    case 2: return path[1] == ':';
    case 3:
        if (path[1] == ':' && path[2] == '\\')
            return true;
        break;
    }
    return FolderExistsOnDisk(StripTrailingBackslash(path));
}

TStatus MakeFolders(const std::string& path, const std::string& what, TStringList* created)
{
    const std::string context = "Cannot create the " + what + " \"" + path + "\"";
    if (path.empty())
        return Raise(context + ": no folder is named");
    // The names are checked before the first folder is made, so one that is too long deep in the
    // path leaves no new parents behind.
    for (size_t start = 0; start < path.size();) {
        const size_t stop = std::min(path.find('\\', start), path.size());
        const std::string tooLong = NameLengthRefusal(path.substr(start, stop - start));
        if (!tooLong.empty())
            return Raise(context + ": the name " + tooLong + "; a folder name has at most " +
                         std::to_string(kLongestName));
        start = stop + 1;
    }
    const std::string folder = StripTrailingBackslash(path);
    if (FolderExists(folder))
        return TStatus::Success();
    // The system would only say that the path was not found.
    if (const size_t length = Utf16Length(folder); length > kLongestFolderPath)
        return Raise(context + ": its path is " + std::to_string(length) + " characters long; a folder's path has at most " +
                     std::to_string(kLongestFolderPath));
    const std::vector<std::string> elements = SplitFolders(folder);
    std::string current = StripTrailingBackslash(elements[0]);
    // Starts at 1, as a drive or share is not something to create. CreateFolder makes one level,
    // so for C:\a\b the pass for a has to come before the one for b.
    for (size_t k = 1; k < elements.size(); ++k) {
        current += "\\" + elements[k];
        if (FolderExists(current))
            continue;
        if (!CreateFolder(current)) {
            // Read at once, before another file system call can replace the code.
            const uint32_t code = LastSystemError();
            // Some systems fail a folder on a drive or share they cannot reach without a code.
            if (code == 0)
                return Raise(context + ": its drive or share cannot be reached");
            return RaiseSystemError(context, code);
        }
        // Noted level by level, so that when a deeper folder fails, those already made can still
        // be taken away.
        TCreatedFolders::Note(current);
        if (created)
            created->Add(current);
    }
    return TStatus::Success();
}

bool ForceFolders(const std::string& path, TStringList* created)
{
    if (MakeFolders(path, "folder", created))
        return true;
    DiscardError();  // the answer is all the caller asks for
    return false;
}

TCreatedFolders::TCreatedFolders() : outer_(std::exchange(activeFolderNotes, this)) {}

// Hands the noting back to the enclosing object and removes no folder itself. Objects must end in
// the reverse order of their creation, or the pointer would be left on one that is gone.
TCreatedFolders::~TCreatedFolders() { activeFolderNotes = outer_; }

// Only the innermost object gets the folder; with none alive the call does nothing.
void TCreatedFolders::Note(const std::string& folder)
{
    if (activeFolderNotes)
        activeFolderNotes->folders_.push_back(folder);
}

void TCreatedFolders::RemoveEmpty()
{
    // Goes backwards because a parent is empty only once its children are gone: of a and a\b, a\b
    // goes first. A folder that cannot be removed does not stop the rest.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
        RemoveFolder(*folder);
    // A second call then finds nothing to remove.
    folders_.clear();
}
