// Files and folders of the local file system, once per platform.
// Paths are Windows paths; the POSIX build (native tools and tests) takes a backslash
// as a folder separator too.
#pragma once

#include <string>

// Local date-times are days since 30 December 1899 (the fraction is the time of day).
using TDateTime = double;

bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExistsOnDisk(const std::string& path);
bool CreateFolder(const std::string& path);  // one level
bool RemoveFolder(const std::string& path);  // an empty folder
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
// Replaces the attributes by the archive attribute alone (clears read-only, hidden, system).
bool SetArchiveAttributeOnly(const std::string& path);
// The system's temporary folder, ending in a separator.
std::string SystemTempFolder();
// The current local date-time.
TDateTime LocalNow();
// The current local date and time as the user's settings show them: the short date
// format, a blank, the long time format.
std::string LocalDateTimeText();
// Sets the last-write time of the file from a local date-time, with the resolution of a
// DOS date-time (two seconds); a file that cannot be opened is left alone.
void SetFileDate(const std::string& path, TDateTime localTime);
// The last-write time of the file as a local date-time; 0 when it cannot be read.
TDateTime FileDate(const std::string& path);
