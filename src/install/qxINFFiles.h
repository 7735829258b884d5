// The lines of a setup INF file, parsed without touching the system: registry lines, link
// lines, the ActiveX flag and attribute letters. install/win/qxINFFiles.h applies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"

// A binary registry value holds at most this many bytes.
constexpr size_t kMaxBinaryValueSize = 2048;

enum class TRegistryMarker {
    None,
    UninstallKey,    // "-(uk)": record the key and its missing parents before writing
    UninstallValue,  // "-(uv)": record the value before writing
    DeleteKey,       // "-(dk)": delete the key with its subkeys
    DeleteValue,     // "-(dv)": delete the named value
};

enum class TRegistryDataType { String, Integer, Binary };

struct TRegistryLine {
    TRegistryMarker Marker = TRegistryMarker::None;
    std::string KeyPath;
    std::string ValueName;  // empty: the key's default value
    TRegistryDataType Type = TRegistryDataType::String;
    std::string Data;  // without its type prefix, trimmed
};

// The key name of a section line as the profile functions give it: the text before the first
// "=" (the whole line when there is none), trimmed; empty for a comment line.
std::string SectionLineName(const std::string& line);

// Parses one registry line, key + "=" + value as the profile functions return it.
// False when the line lacks the "=" that ends its key path or value name.
bool ParseRegistryLine(const std::string& text, TRegistryLine& line);

// A decimal number, or hexadecimal after "$", that fits in 32 bits.
bool TryParseInteger(const std::string& text, int32_t& value);
// As TryParseInteger; fails with "'text' is not a valid integer value" otherwise.
TStatus ParseIntegerData(const std::string& text, int32_t& value);
// Hexadecimal items separated by commas or blanks, each giving its low 8 bits. Fails with the
// integer error for an item that is not a number; declines more than kMaxBinaryValueSize items.
TStatus ParseBinaryData(const std::string& text, std::vector<uint8_t>& bytes);

// The parts of a link line's value, before macro expansion.
struct TLinkLine {
    std::string Target;
    std::string Arguments;
    std::string IconPath;
};
// Splits "<<" arguments ">>" (anywhere), then ";" icon, off the target. False for a "<<"
// without a ">>" after it.
bool ParseLinkValue(const std::string& value, TLinkLine& link);
// The link name with ".lnk" appended when it has no extension after its last backslash.
std::string LinkFileName(const std::string& name);
// True when the link name stays inside its shell folder: relative, no ".." element.
bool IsLinkNameInsideFolder(const std::string& name);

// "Register ActiveX" value: 0 unregisters; any other number, an empty or a non-numeric
// value registers.
bool RegisterFlag(const std::string& value);
// Attribute bits for the letters a, h, s and r in any case and order.
uint32_t AttributeBits(const std::string& letters);
