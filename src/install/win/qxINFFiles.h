// The setup INF processor: registry lines, shell links, ActiveX registration, file
// attributes and deletions from an INI-style file, optionally recorded for uninstall.
#pragma once

#include <windows.h>

#include <string>

#include "install/qxINFFiles.h"
#include "install/win/qxUninstInt.h"
#include "rtl/win/IniFile.h"

class TSetupInfFile {
public:
    TSetupInfFile() = default;
    TSetupInfFile(const TSetupInfFile&) = delete;
    TSetupInfFile& operator=(const TSetupInfFile&) = delete;

    // Not owned. When set, "-(uk)"/"-(uv)" lines and created links are recorded in it.
    TUninstallINF* UninstallInfo = nullptr;

    // Applies the ten sections in order; false at the first section that fails, with the
    // reason in Failure. A value that cannot be written or a number that is not one raises,
    // naming the file and the line.
    bool ProcessInfFile(const std::string& path);

    // Why the last ProcessInfFile returned false: the line and what was wrong with it.
    std::string Failure;

private:
    // Notes why processing stops; always false.
    bool Fail(const std::string& reason);
    bool ApplyRegistrySection(const TIniFile& inf, const std::string& section, HKEY root);
    bool ApplyRegistryLine(const TRegistryLine& line, const std::string& rootName, HKEY root);
    void RecordNewKey(const std::string& rootName, HKEY root, const std::string& key);
    bool ApplyLinkSection(const TIniFile& inf, const std::string& section, int folderId);
    bool CreateLinkFromEntry(int folderId, const std::string& name, const std::string& value);
    bool ApplyActiveXSection(const TIniFile& inf);
    bool ApplyAttributeSection(const TIniFile& inf);
    bool ApplyDeleteSection(const TIniFile& inf);
};

// Loads the server and calls DllRegisterServer (or DllUnregisterServer); true only when the
// library loads, has the entry and the entry returns S_OK.
bool RegisterServer(const std::string& path, bool doRegister);
