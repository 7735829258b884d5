// RCDATA resources of Windows modules, read and written as bytes on any platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"

// One named RCDATA resource.
struct TRcData {
    std::string name;  // as FindResource looks it up; stored in upper case
    std::vector<uint8_t> data;
};

// Where an RCDATA resource's bytes sit inside a module's file.
struct TResourceSpan {
    size_t offset = 0;
    size_t size = 0;
};

// True when the file starts like a Windows module ("MZ", room for the DOS header).
bool LooksLikeModule(TStream& file);
bool LooksLikeModule(const std::vector<uint8_t>& file);

// Finds the RCDATA resource of that name (ASCII case ignored, any language, the first one
// as the loader would), reading only the headers and the directory tables on its way. False
// when the module has none; raises EError when the module's headers or the tables on the
// way are damaged.
bool FindRcData(TStream& module, const std::string& name, TResourceSpan& span);
bool FindRcData(const std::vector<uint8_t>& module, const std::string& name, TResourceSpan& span);

// The contents of a resource section at sectionRva holding the RCDATA resources (language
// neutral): the directory, names sorted as the loader searches them, then the data.
std::vector<uint8_t> BuildResourceSection(const std::vector<TRcData>& resources, uint32_t sectionRva);

// A module that holds nothing but the given RCDATA resources (language neutral): a 32-bit
// DLL without code, which LoadLibraryEx loads as a data file in 32- and 64-bit programs.
std::vector<uint8_t> BuildResourceModule(const std::vector<TRcData>& resources);
