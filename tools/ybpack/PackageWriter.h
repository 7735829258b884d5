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
    std::vector<uint8_t> data;  // the bytes, unless sourcePath names a file to read them from
    bool compress = true;
    int32_t folderIndex = -1;
    int level = -1;  // zlib level of this file; -1 takes the package's
    std::string sourcePath{};  // read piece by piece while the package is written
    // Its size when it was looked at, for plans and progress reports; with sourcePath it is
    // also the size the file must have when it is read.
    int64_t sourceSize = 0;
};

// Told about the work while a package is written.
class TPackObserver {
public:
    virtual ~TPackObserver() = default;
    virtual void FileStarted(const TPackFile&) {}
    // More bytes of the current file were read.
    virtual void BytesRead(int64_t) {}
    virtual void FileDone(const TPackFile&, const TFileInfo&) {}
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
    TPackObserver* observer = nullptr;  // not owned; may stay null
    int threads = -1;  // encoding ahead of the writer; -1: one per core, 0: none
    int64_t packageSize = 0;  // set by WritePackage
};

// The English texts of the standard dialogs, one per numbered line.
std::vector<std::string> DefaultMessages();

// zlib-compresses data at the given level.
std::vector<uint8_t> CompressData(const std::vector<uint8_t>& data, int level);

// Copies the bytes of a file, open as source, into sink piece by piece, telling observer.
// They must be exactly size, the file's size when it was opened: a file that ends early or
// goes on changed while it was read, and raises EError naming path.
void CopySourceBytes(TStream& source, int64_t size, const std::string& path, TStream& sink,
                     TPackObserver* observer = nullptr);

// Writes the stored form of one file to output and fills its table entry: compressed when
// asked, then encrypted from a fresh cipher when a password is given (zero-padded to whole
// blocks). Memory does not grow with the file.
void EncodeFileTo(const TPackFile& file, const std::string& password, int level, TStream& output, TFileInfo& entry,
                  TPackObserver* observer = nullptr);
std::vector<uint8_t> EncodeFile(const TPackFile& file, const std::string& password, int level, TFileInfo& entry);

// Writes the whole package at output's position, file by file: the header goes into its
// place once the stored sizes are known. Leaves the position at the package's end.
void WritePackage(TPackageContent& content, TStream& output);
std::vector<uint8_t> BuildPackage(TPackageContent& content);
