// The setup INF processor: registry lines, shell links, ActiveX registration, file
// attributes and deletions from an INI-style file, optionally recorded for uninstall.
#pragma once

#include <windows.h>

#include <string>

#include "install/qxINFFiles.h"
#include "install/win/qxUninstInt.h"
#include "rtl/Errors.h"
#include "rtl/win/IniFile.h"

class TSetupInfFile {
public:
    TSetupInfFile() = default;
    TSetupInfFile(const TSetupInfFile&) = delete;
    TSetupInfFile& operator=(const TSetupInfFile&) = delete;

    // Not owned. When set, "-(uk)"/"-(uv)" lines and created links are recorded in it.
    TUninstallINF* UninstallInfo = nullptr;

    // Applies the ten sections in order; applied is false at the first section that stops,
    // with the reason in Failure. A value that cannot be written or a number that is not one
    // fails, naming the file and the line.
    TStatus ProcessInfFile(const std::string& path, bool& applied);

    // Why the last ProcessInfFile stopped: the line and what was wrong with it.
    std::string Failure;

private:
    // Notes why processing stops and clears applied; the stop is an answer, not a failure.
    TStatus Stop(const std::string& reason, bool& applied);
    TStatus ApplySections(const TIniFile& inf, bool& applied);
    TStatus ApplyRegistrySection(const TIniFile& inf, const std::string& section, HKEY root, bool& applied);
    // fits is false for binary data above the size limit: nothing is written then.
    TStatus ApplyRegistryLine(const TRegistryLine& line, const std::string& rootName, HKEY root, bool& fits);
    TStatus ApplyLinkSection(const TIniFile& inf, const std::string& section, int folderId, bool& applied);
    TStatus CreateLinkFromEntry(int folderId, const std::string& name, const std::string& value, bool& made);
    TStatus ApplyActiveXSection(const TIniFile& inf, bool& applied);
    TStatus ApplyAttributeSection(const TIniFile& inf);
    TStatus ApplyDeleteSection(const TIniFile& inf);
};

// Adds key and each of its parents that does not exist yet to keys, the key first, as
// root name + "\\" + path: what writing to key is about to create.
void RecordMissingKeys(TStringList& keys, const std::string& rootName, HKEY root, const std::string& key);

// Loads the server and calls DllRegisterServer (or DllUnregisterServer); true only when the
// library loads, has the entry and the entry returns S_OK.
bool RegisterServer(const std::string& path, bool doRegister);
