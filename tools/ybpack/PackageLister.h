// What a package holds, as text: flags, password protection, every entry, the extension
// fields and the message lines. Entries are decoded and checked where the password allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPackageReport {
    std::string text;
    int problems = 0;  // entries that do not decode to their size, a wrong password, ...
};

// A raw package.
TPackageReport DescribePackage(const std::vector<uint8_t>& package, const std::string& password);

// A raw package, or a module (setup program or resource-only module) holding YB_STORAGE
// and perhaps DIALOGS and CLIENT_DLL. Raises EError when the file holds no package.
TPackageReport DescribeFile(const std::vector<uint8_t>& file, const std::string& password);
