// Builds packages: the header, the file table, the setup extension, the message table and
// the encoded data of every file, laid out as the setup program reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EntryEncoder.h"
#include "setup/ybHeader.h"

// Everything a package holds. The header's flags and extension fields are taken as set;
// pfEncrypted follows from the password.
struct TPackageContent {
    TPackageContent() : header() {}
    TYBHeaderSL header;
    std::string password;
    std::vector<std::string> messages;  // the numbered lines of the message table
    std::vector<TPackFile> files;
    int compressionLevel = 6;
    TPackObserver* observer = nullptr;  // not owned; may stay null
    int threads = -1;  // encoding ahead of the writer; -1: one per core, 0: none
    int64_t packageSize = 0;  // set by WritePackage
};

// The English texts of the standard dialogs, one per numbered line.
std::vector<std::string> DefaultMessages();

// Writes the whole package at output's position, file by file: the header goes into its
// place once the stored sizes are known. Leaves the position at the package's end.
void WritePackage(TPackageContent& content, TStream& output);
std::vector<uint8_t> BuildPackage(TPackageContent& content);
