// The installation toolbox: path texts, folders, temporary names, file copies, INI sections.
// Everything here runs on both platforms; the calls that need Windows itself (registry
// macros, programs, message boxes, delayed replacement) are in install/win/qxWinUtils.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "rtl/StringList.h"

// folder + "\" + name; no separator when the folder is empty or ends in a backslash.
std::string AppendPath(const std::string& folder, const std::string& name);
// Every occurrence of search replaced, left to right, case-sensitive.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
// Every two-character escape \n (backslash, n) becomes CR LF.
std::string ConvertLineBreaks(const std::string& text);
std::string StripTrailingBackslash(const std::string& path);
// path equals folder or lies below it (ASCII case rules; a trailing backslash of folder
// does not count).
bool IsAtOrBelow(const std::string& path, const std::string& folder);

// The file systems Windows writes to take at most this many characters in one name.
constexpr size_t kLongestName = 255;
// Why one file or folder name is too long for them ("\"abc...\" is 300 characters long"); empty
// when it fits.
std::string NameLengthRefusal(const std::string& name);
// The text up to the last backslash or colon; the backslash is kept only directly after a
// colon or another backslash (C:\Dir\file -> C:\Dir, C:\file -> C:\, name -> "").
std::string FolderPart(const std::string& path);
// The text after the last backslash, slash or colon: the file name of a path.
std::string FileNamePart(const std::string& path);
// The path followed by one blank, quoted when it holds a blank.
std::string QuoteCommandArg(const std::string& path);
void RemoveEmptyLines(TStringList& lines);

// "None", "%dB", "%dK" or "%.1nM" (megabytes of 1024000 bytes) with the given decimal and
// thousands separators; SizeText of qxWinUtils takes them from the user's locale.
std::string SizeTextWith(int32_t bytes, const std::string& decimalSeparator, const std::string& thousandSeparator);
// "%d min %d sec" or "%d hour %d min %d sec".
std::string DurationText(int32_t seconds);

// True for an existing folder or a drive (C: or C:\) without touching the disk for drives.
bool FolderExists(const std::string& path);
// Creates the missing folders of path, parents first, appending each to created when given.
bool ForceFolders(const std::string& path, TStringList* created = nullptr);
// The system's temporary folder, ending in a backslash (a separator on POSIX).
std::string GetTempFolder();
// name becomes folder\qx~NNNNN.ext that does not exist yet; an empty folder means
// GetTempFolder. A folder of one or two characters fails with the silent abort.
TStatus UniqueTempName(const std::string& folder, const std::string& ext, std::string& name);
// The same with the extension ".tmp".
TStatus UniqueTempName(const std::string& folder, std::string& name);

// Copies source over destination in 2048-byte pieces; the bytes written, 0 on any error.
int64_t CopyFileData(const std::string& source, const std::string& destination);
// Creates or truncates the file and writes the text's bytes.
TStatus WriteTextFile(const std::string& text, const std::string& path);
// Moves the section to the end of the INI file with the given lines as its content.
TStatus RewriteIniSection(const std::string& file, const std::string& section, const TStringList& lines);

// While one exists, the folders that CreateFolderTree and ForceFolders create are noted in
// it, so that the work they were made for can take them away again when it fails.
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
