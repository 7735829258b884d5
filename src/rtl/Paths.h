// Windows path texts, taken apart and put together without touching the disk.
#pragma once

#include <cstddef>
#include <string>

// folder + "\" + name; no separator when the folder is empty or ends in a backslash.
std::string AppendPath(const std::string& folder, const std::string& name);
std::string StripTrailingBackslash(const std::string& path);
// path equals folder or lies below it (ASCII case rules; a trailing backslash of folder
// does not count).
bool IsAtOrBelow(const std::string& path, const std::string& folder);
// The text up to the last backslash or colon; the backslash is kept only directly after a
// colon or another backslash (C:\Dir\file -> C:\Dir, C:\file -> C:\, name -> "").
std::string FolderPart(const std::string& path);
// The text after the last backslash, slash or colon: the file name of a path.
std::string FileNamePart(const std::string& path);
// The path followed by one blank, quoted when it holds a blank.
std::string QuoteCommandArg(const std::string& path);

// The file systems Windows writes to take at most this many characters in one name.
constexpr size_t kLongestName = 255;
// The programs pass paths through MAX_PATH buffers (they declare no long-path awareness): a
// file's full path has at most MAX_PATH less the terminating NUL, and a folder's leaves room
// for a file name of 8.3 below it, as the system requires when it creates one.
constexpr size_t kLongestFilePath = 259;
constexpr size_t kLongestFolderPath = 247;
// Why one file or folder name is too long for them ("\"abc...\" is 300 characters long"); empty
// when it fits.
std::string NameLengthRefusal(const std::string& name);
