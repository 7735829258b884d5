// A module's resource directory as a tree (type, name, language), read from its file with
// every offset checked, edited, and laid out again as the loader searches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PeFormat.h"

constexpr uint32_t kRtRcData = 10;

// A directory entry's key: a number, or a name (UTF-16, as stored).
struct TResourceKey {
    bool named = false;
    uint32_t id = 0;
    std::u16string name;

    static TResourceKey Id(uint32_t id);
    static TResourceKey Name(const std::string& ascii);
    bool operator==(const TResourceKey& other) const;
    // The loader's search order: names first, by their upper-case code units, then numbers.
    bool operator<(const TResourceKey& other) const;
};

// The bytes of a resource: a span of the source file, or the n-th new resource, whose bytes
// the writer produces later.
struct TResourceData {
    uint64_t sourceOffset = 0;
    uint32_t size = 0;
    uint32_t codePage = 0;
    int newIndex = -1;
};

struct TResourceNode {
    TResourceKey key;
    // The table's header fields, kept as found (zero for new tables).
    uint32_t characteristics = 0, timeStamp = 0, version = 0;
    std::vector<TResourceNode> children;  // a table; sorted
    std::unique_ptr<TResourceData> data;  // a leaf

    TResourceNode() = default;
    TResourceNode(TResourceNode&&) = default;
    TResourceNode& operator=(TResourceNode&&) = default;
    // The child of that key, added (an empty table) when missing.
    TResourceNode& Child(const TResourceKey& key);
    const TResourceNode* Find(const TResourceKey& key) const;
};

// Reads the tree of the image's resource directory. Raises EError for a directory that
// leaves its section, nests deeper than three levels, loops or shares a table, or points
// at data outside the file.
TResourceNode ReadResourceTree(TModuleReader& file, const TPeImage& image);

// Finds the leaf of the RCDATA resource of that name (ASCII case ignored; the neutral
// language, else the first in the loader's order) by reading only the three tables on its
// way, so that memory stays the same whatever the directory holds. False when there is
// none; a damaged table or entry on the way raises EError.
bool FindRcDataLeaf(TModuleReader& file, const TPeImage& image, const std::string& name, TResourceData& data);
// The same for the resource of any type and name; for the first name of the type in the
// loader's order when name is null (found, when given, tells the name).
bool FindResourceLeaf(TModuleReader& file, const TPeImage& image, uint32_t type, const TResourceKey* name,
                      TResourceData& data, TResourceKey* found = nullptr);

// Sets the resource of that type and key to the newIndex-th new resource, language neutral,
// replacing the one there in every language (the loader would otherwise pick one by the
// user's language).
void SetResource(TResourceNode& root, uint32_t type, const TResourceKey& key, int newIndex);

// Every leaf, in the order of the tree.
std::vector<TResourceData*> ResourceLeaves(TResourceNode& root);

// The directory bytes (tables, data entries, names), each leaf's data at the address
// dataRva[leaf] (in ResourceLeaves order) with its size.
std::vector<uint8_t> ResourceDirectoryBytes(const TResourceNode& root, const std::vector<uint32_t>& dataRva);

// The size of ResourceDirectoryBytes, known before any data is placed.
size_t ResourceDirectorySize(const TResourceNode& root);
