// An INI file through the system's profile functions.
#pragma once

#include <string>

#include "rtl/Errors.h"
#include "rtl/StringList.h"

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Fails with an OS error when the value cannot be written.
    TStatus WriteString(const std::string& section, const std::string& key, const std::string& value);
    // The key names of a section.
    void ReadSection(const std::string& section, TStringList& keys) const;
    // The lines of a section as key=value.
    void ReadSectionValues(const std::string& section, TStringList& lines) const;
    void ReadSections(TStringList& sections) const;
    TStatus EraseSection(const std::string& section);

private:
    std::string fileName_;
};
