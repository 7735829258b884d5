// Builds packages: the header, the file table, the setup extension, the message table and
// the encoded data of every file, laid out as the setup program reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/ybHeader.h"

// One file to pack.
struct TPackFile {
    std::string name;  // relative to its target folder
    std::vector<uint8_t> data;
    bool compress = true;
    int32_t folderIndex = -1;
    int level = -1;  // zlib level of this file; -1 takes the package's
};

// Everything a package holds. The header's flags and extension fields are taken as set;
// pfEncrypted follows from the password.
struct TPackageContent {
    TPackageContent() : header() {}
    TYBHeaderSL header;
    std::string password;
    std::vector<std::string> messages;  // the numbered lines of the message table
    std::vector<TPackFile> files;
    int compressionLevel = 6;
};

// The English texts of the standard dialogs, one per numbered line.
std::vector<std::string> DefaultMessages();

// zlib-compresses data at the given level.
std::vector<uint8_t> CompressData(const std::vector<uint8_t>& data, int level);

// The stored form of one file and its table entry: compressed when asked, then encrypted
// from a fresh cipher when a password is given (zero-padded to whole blocks).
std::vector<uint8_t> EncodeFile(const TPackFile& file, const std::string& password, int level, TFileInfo& entry);

// The whole package.
std::vector<uint8_t> BuildPackage(TPackageContent& content);
