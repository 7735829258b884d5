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

    // Applies the ten sections in order. The value says why processing stopped before the end
    // (the line and what was wrong with it), empty when every section was applied. A value that
    // cannot be written or a number that is not one fails, naming the file and the line.
    TResult<std::string> ProcessInfFile(const std::string& path);

private:
    // Each section step gives the reason it stopped, empty when it went through.
    TResult<std::string> ApplySections(const TIniFile& inf);
    TResult<std::string> ApplyRegistrySection(const TIniFile& inf, const std::string& section, HKEY root);
    // Declines binary data above the size limit: nothing is written then.
    TStatus ApplyRegistryLine(const TRegistryLine& line, const std::string& rootName, HKEY root);
    TResult<std::string> ApplyLinkSection(const TIniFile& inf, const std::string& section, int folderId);
    // Declines a link that cannot be made or whose name leaves its shell folder.
    TStatus CreateLinkFromEntry(int folderId, const std::string& name, const std::string& value);
    TResult<std::string> ApplyActiveXSection(const TIniFile& inf);
    TStatus ApplyAttributeSection(const TIniFile& inf);
    TStatus ApplyDeleteSection(const TIniFile& inf);
};

// Adds key and each of its parents that does not exist yet to keys, the key first, as
// root name + "\\" + path: what writing to key is about to create.
void RecordMissingKeys(TStringList& keys, const std::string& rootName, HKEY root, const std::string& key);

// Loads the server and calls DllRegisterServer (or DllUnregisterServer); true only when the
// library loads, has the entry and the entry returns S_OK.
bool RegisterServer(const std::string& path, bool doRegister);
