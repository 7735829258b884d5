// The rules for names that come from a package or a command line and become names on disk:
// what the file system accepts, and what keeps a file inside the folder it was meant for.
#pragma once

#include <cstddef>
#include <string>

// True for a file name that stays inside its target folder: relative, no drive, device or
// stream name, no "." or ".." step, no character Windows refuses in names.
bool IsSafeEntryName(const std::string& name);
// Why IsSafeEntryName refuses the name, as a clause ("it starts at the root of a drive");
// empty for a safe name.
std::string EntryNameRefusal(const std::string& name);

// The product name names the uninstall information file ("<name>.del") and the product's key
// under the registry's Uninstall key, so it must be one plain name. Why it is refused, as a
// clause; empty for a name that is fine.
constexpr size_t kLongestProductName = 200;
std::string ProductNameRefusal(const std::string& name);

// Why a target folder given on the command line is refused, as a clause; empty for a full
// path that starts with a drive letter (C:\Apps) or a network share (\\server\share\Apps),
// whose names Windows accepts, short enough for files below it.
std::string TargetFolderRefusal(const std::string& folder);
// The same rules for the full path of a file (at most 259 characters): a component's file.
std::string FilePathRefusal(const std::string& path);
