// Files and folders of the local file system, once per platform.
// Paths are Windows paths; the POSIX build (native tools and tests) takes a backslash
// as a folder separator too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"

class TStringList;

// Local date-times are days since 30 December 1899 (the fraction is the time of day).
using TDateTime = double;

bool FileExists(const std::string& path);    // a file, not a folder
bool FolderExistsOnDisk(const std::string& path);
// True for an existing folder or a drive (C: or C:\) without touching the disk for drives.
bool FolderExists(const std::string& path);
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

// Fails with an OS error for the system's code of a failed call: "<context> (<code>: <system
// text>.)" with the code.
TStatus RaiseSystemError(const std::string& context, uint32_t code);
// The code the last failed file system call of this thread left.
uint32_t LastSystemError();

// Makes the folder and its missing parents, parents first; a trailing backslash does not
// count. Each folder made is noted (TCreatedFolders) and added to created when given. The
// error says "Cannot create the <what> "<path>"" and why: the system's cause, or what is
// wrong with the name where no system call failed.
TStatus MakeFolders(const std::string& path, const std::string& what, TStringList* created = nullptr);
// The same where only the outcome counts: false when the folder cannot be made.
bool ForceFolders(const std::string& path, TStringList* created = nullptr);

// While one exists, the folders that MakeFolders creates are noted in it, so that the work
// they were made for can take them away again when it fails.
class TCreatedFolders {
public:
    TCreatedFolders();
    ~TCreatedFolders();
    TCreatedFolders(const TCreatedFolders&) = delete;
    TCreatedFolders& operator=(const TCreatedFolders&) = delete;

    // Removes the noted folders, the last made first, as far as they are empty.
    void RemoveEmpty();
    static void Note(const std::string& folder);

private:
    std::vector<std::string> folders_;
    TCreatedFolders* outer_;
};
