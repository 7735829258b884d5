// The names the package's entries take on the user's disk, compared as Windows compares file
// names (rtl/CaseFold.h): two entries that would become one file, or a file where another
// entry needs a folder, cannot both be installed, and are refused before anything is packed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "Manifest.h"

// The name (the package's bytes) as the file system compares it: read in the package's code
// page, each UTF-16 unit in its upper-case form.
std::u16string TargetNameKey(const TManifest& manifest, const std::string& name);

// An entry of the package and where it comes from.
struct TEntrySource {
    std::string name;  // in the package's code page, folders separated by '\'
    std::filesystem::path source;
    int line = 0;
    int32_t folderIndex = -1;
};

// Every entry's name and the folders it needs, per target folder.
class TTargetNames {
public:
    explicit TTargetNames(const TManifest& manifest) : manifest_(manifest) {}
    // Raises EManifestError naming both sources when the entry's name, or one of its folders,
    // is taken by an entry added before.
    void Add(const TEntrySource& entry);

private:
    // A name in one target folder: (folder index, the name's key).
    using TKey = std::pair<int32_t, std::u16string>;
    // A file of the name is added, or the folder of that name is needed, by an entry.
    struct TFolderUse {
        TEntrySource entry;
        std::u16string folder;  // the entry's folder of that name, as written
    };

    const TManifest& manifest_;
    std::map<TKey, TEntrySource> files_;
    std::map<TKey, TFolderUse> folders_;
};
