// What a package holds, as text: flags, password protection, every entry, the extension
// fields and the message lines. Entries are decoded and checked where the password allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CodePage.h"
#include "rtl/Streams.h"

struct TPackageReport {
    std::string text;
    int problems = 0;  // entries that do not decode to their size, a wrong password, ...
};

// The most memory a listing gives the header and the tables it holds: far more than any
// package needs, so that damaged counts cannot make it grow.
constexpr int64_t kMaxListedHead = int64_t(64) << 20;

// A raw package: the whole stream, read in pieces (memory does not grow with its size). With
// a code page, its names and texts are shown as TCodePage::TerminalText; else as the bytes
// they are.
TPackageReport DescribePackage(TStream& package, const std::string& password, TCodePage* codePage = nullptr);
TPackageReport DescribePackage(const std::vector<uint8_t>& package, const std::string& password);

// A raw package, or a module (setup program or resource-only module) holding YB_STORAGE
// and perhaps DIALOGS and CLIENT_DLL, likewise. Raises EError when the file holds no
// package.
TPackageReport DescribeFile(TStream& file, const std::string& password, TCodePage* codePage = nullptr);
TPackageReport DescribeFile(const std::vector<uint8_t>& file, const std::string& password);
