// Names and paths compared as the file system compares them.
#pragma once

#include <string>

// Whether two names or paths are the same to the file system: ordinal, each UTF-16 unit
// folded by the system's own upper-case table, as NTFS does. "Äpfel" and "äpfel" are one name
// there, as "VT" and "vt" are; "straße" and "STRASSE" are two. For the paths that the system
// resolved, which keep the letter case the folders have on the disk, not the one a file gives.
bool SameFileName(const std::string& a, const std::string& b);
