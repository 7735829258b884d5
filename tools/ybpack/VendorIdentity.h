// The vendor's identity in a packed program: the execution level its manifest asks for, the
// file's icon and the version information Windows shows in the file's properties and in
// the elevation prompt. Pure byte work: the module writer puts the resources in place.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ResourceTree.h"
#include "ResourceWriter.h"

constexpr uint32_t kRtIcon = 3, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;

enum class TExecutionLevel { Admin, Highest, User };

// "admin", "highest" or "user" (any letter case); false for anything else.
bool ParseExecutionLevel(const std::string& text, TExecutionLevel& level);
// The application manifest asking for that level (the setup program's own asks for admin).
std::string ManifestText(TExecutionLevel level);

// One image of an icon file: its directory entry up to the size (width, height, colours,
// reserved, planes, bits per pixel, size) and its bytes (a PNG or a DIB).
struct TIconImage {
    uint8_t entry[12] = {};
    std::vector<uint8_t> data;
};

// The images of an .ico file. Raises EError naming name when the bytes are not one: a wrong
// header, no images, an image outside the file, or one that is neither PNG nor DIB.
std::vector<TIconImage> ParseIconFile(const std::vector<uint8_t>& bytes, const std::string& name);
// The icon group resource that names the images by the numbers firstId, firstId + 1, ...
std::vector<uint8_t> IconGroupBytes(const std::vector<TIconImage>& images, uint16_t firstId);

// The version information a vendor gives: the string values by key (UTF-8, or the system's
// ANSI code page where the bytes are not UTF-8) and the four numbers of FileVersion, which
// are also the fixed file and product version.
struct TVersionInfo {
    uint16_t version[4] = {};
    std::vector<std::pair<std::string, std::string>> strings;  // in the order of VersionKeys

    const std::string* Find(const std::string& key) const;
};

// The keys of a [Version] section: the first six are required.
const std::vector<std::string>& VersionKeys();
constexpr size_t kRequiredVersionKeys = 6;

// Sets one value. Raises EError for an unknown key, a key set twice, or a FileVersion that is
// not four numbers from 0 to 65535 ("1.2.0.15").
void SetVersionValue(TVersionInfo& info, const std::string& key, const std::string& value);
// The required keys not set, separated by ", "; empty when none is missing.
std::string MissingVersionKeys(const TVersionInfo& info);

// The version resource (VS_VERSIONINFO), US English, Unicode.
std::vector<uint8_t> VersionResourceBytes(const TVersionInfo& info);
// Reads a version resource back: the fixed file version and the strings of every table.
// Raises EError for bytes that are not one; never reads outside them.
TVersionInfo ReadVersionResource(const std::vector<uint8_t>& bytes);

// What a vendor gives for a packed program; the manifest is always written, with the level.
struct TVendorIdentity {
    TExecutionLevel level = TExecutionLevel::Admin;
    bool levelGiven = false;
    std::vector<TIconImage> icon;  // none: the program's own icon stays
    bool hasVersion = false;       // else the program's own version information stays
    TVersionInfo version;

    bool Given() const { return levelGiven || !icon.empty() || hasVersion; }
};

// The resources that put the identity into the module: the manifest, the version information,
// and the icon's images with the module's first icon group (in the directory's order, which
// Explorer shows) naming them; the images only that group named are left out. Raises EError
// when the icon's images would need numbers beyond 65535.
std::vector<TNewResource> VendorResources(const TVendorIdentity& vendor, TModuleRewriter& module);
