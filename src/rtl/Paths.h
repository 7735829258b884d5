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
// Why one file or folder name is too long for them ("\"abc...\" is 300 characters long"); empty
// when it fits.
std::string NameLengthRefusal(const std::string& name);
