// The installation toolbox: texts, temporary names, file copies, INI sections (the path texts
// and folders it stands on are in rtl/Paths.h and rtl/FileSystem.h).
// Everything here runs on both platforms; the calls that need Windows itself (registry
// macros, programs, message boxes, delayed replacement) are in install/win/qxWinUtils.h.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"

// Every occurrence of search replaced, left to right, case-sensitive.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
// Every two-character escape \n (backslash, n) becomes CR LF.
std::string ConvertLineBreaks(const std::string& text);
// What a step that cannot write a file of the product tells, for path, line breaks expanded:
// the extraction and the component setup say the same.
std::string ExtractionErrorText(const std::string& path);
void RemoveEmptyLines(TStringList& lines);

// "None", "%dB", "%dK" or "%.1nM" (megabytes of 1024000 bytes) with the given decimal and
// thousands separators; SizeText of qxWinUtils takes them from the user's locale.
std::string SizeTextWith(int32_t bytes, const std::string& decimalSeparator, const std::string& thousandSeparator);
// "%d min %d sec" or "%d hour %d min %d sec".
std::string DurationText(int32_t seconds);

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
// The INI text with the section moved to its end, the given lines its content.
std::string ReplaceIniSection(const std::string& text, const std::string& section, const TStringList& lines);
