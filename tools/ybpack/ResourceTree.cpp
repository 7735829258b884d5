#include "ResourceTree.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "ToolErrors.h"
#include "rtl/Text.h"

namespace {

constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kNamed = 0x80000000u;
constexpr int kLevels = 3;  // type, name, language
constexpr uint32_t kTableHeader = 16, kEntry = 8, kDataEntry = 16;

char16_t UpperUnit(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

class TTreeReader {
public:
    TTreeReader(TModuleReader& file, const TPeImage& image) : m_(file), image_(image) {}

    TResourceNode Read();
    // The leaf of the resource of that type and name (the first name in the loader's order
    // when name is null, which found then holds), walking only the tables on its way.
    bool FindLeaf(uint32_t type, const TResourceKey* name, TResourceData& data, TResourceKey* found);

private:
    // Places the directory; false when the module has none.
    bool Start();
    void ReadTable(uint32_t offset, int level, TResourceNode& node);
    // The count of entries of the table at offset, all checked to lie inside and to be of
    // the kind their level holds (tables above the language level, data at it).
    uint32_t CheckedTable(uint32_t offset, int level);
    TResourceKey EntryKey(uint64_t entry);
    // The target of the first entry of the table whose key is key, in the table's order.
    bool FindEntry(uint32_t table, int level, const TResourceKey& key, uint32_t& target);
    // The target of the entry whose key comes first in the loader's order.
    bool FirstEntry(uint32_t table, int level, uint32_t& target, TResourceKey& key);
    void ReadLeaf(uint32_t offset, TResourceData& data);
    std::u16string ReadName(uint32_t offset);
    void CheckInside(uint32_t offset, uint64_t length, const char* what) const;

    TModuleReader& m_;
    const TPeImage& image_;
    uint64_t base_ = 0;    // file offset of the directory
    uint32_t length_ = 0;  // bytes from there to the end of the section's file data
    std::set<uint32_t> seen_;
};

void TTreeReader::CheckInside(uint32_t offset, uint64_t length, const char* what) const
{
    if (offset > length_ || length > length_ - offset)
        RaiseDamaged(Format("a resource %s at 0x%X lies outside the resource section", what, offset));
}

std::u16string TTreeReader::ReadName(uint32_t offset)
{
    CheckInside(offset, 2, "name");
    const uint32_t length = m_.U16(base_ + offset);
    CheckInside(offset, 2 + 2 * uint64_t(length), "name");
    std::u16string name;
    for (uint32_t i = 0; i < length; ++i)
        name += static_cast<char16_t>(m_.U16(base_ + offset + 2 + 2 * i));
    return name;
}

void TTreeReader::ReadTable(uint32_t offset, int level, TResourceNode& node)
{
    CheckInside(offset, kTableHeader, "table");
    // A table reached twice would loop or be written out twice.
    if (!seen_.insert(offset).second)
        RaiseDamaged(Format("the resource table at 0x%X is reached twice (the directory loops)", offset));
    const uint64_t at = base_ + offset;
    node.characteristics = m_.U32(at);
    node.timeStamp = m_.U32(at + 4);
    node.version = m_.U32(at + 8);
    const uint32_t count = m_.U16(at + 12) + m_.U16(at + 14);
    CheckInside(offset, kTableHeader + uint64_t(kEntry) * count, "table");
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = at + kTableHeader + kEntry * uint64_t(i);
        const uint32_t key = m_.U32(entry);
        const uint32_t target = m_.U32(entry + 4);
        TResourceNode child;
        child.key.named = (key & kNamed) != 0;
        if (child.key.named)
            child.key.name = ReadName(key & ~kNamed);
        else
            child.key.id = key;
        const bool isTable = (target & kSubdirectory) != 0;
        if (isTable != (level + 1 < kLevels))
            RaiseDamaged(isTable ? "the resource directory nests deeper than three levels"
                                 : "a resource directory entry above the language level holds data");
        if (isTable) {
            ReadTable(target & ~kSubdirectory, level + 1, child);
        } else {
            CheckInside(target, kDataEntry, "data entry");
            if (!seen_.insert(target).second)
                RaiseDamaged(Format("the resource data entry at 0x%X is used twice", target));
            auto data = std::make_unique<TResourceData>();
            const uint32_t rva = m_.U32(base_ + target);
            data->size = m_.U32(base_ + target + 4);
            data->codePage = m_.U32(base_ + target + 8);
            data->sourceOffset = image_.FileOffset(rva, data->size, "resource data");
            child.data = std::move(data);
        }
        node.children.push_back(std::move(child));
    }
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const TResourceNode& a, const TResourceNode& b) { return a.key < b.key; });
}

bool TTreeReader::Start()
{
    const TPeDirectory directory = image_.Directory(kResourceDirectory);
    if (directory.address == 0 || directory.size == 0)
        return false;
    const int section = image_.SectionOf(directory.address);
    if (section < 0)
        RaiseDamaged("the resource directory lies in no section");
    const TPeSection& s = image_.sections[static_cast<size_t>(section)];
    const uint32_t inSection = directory.address - s.virtualAddress;
    if (inSection >= s.rawSize)
        RaiseDamaged("the resource directory lies outside its section's file data");
    base_ = uint64_t(s.rawOffset) + inSection;
    length_ = s.rawSize - inSection;
    return true;
}

TResourceNode TTreeReader::Read()
{
    TResourceNode root;
    if (Start())
        ReadTable(0, 0, root);
    return root;
}

uint32_t TTreeReader::CheckedTable(uint32_t offset, int level)
{
    CheckInside(offset, kTableHeader, "table");
    const uint64_t at = base_ + offset;
    const uint32_t count = m_.U16(at + 12) + m_.U16(at + 14);
    CheckInside(offset, kTableHeader + uint64_t(kEntry) * count, "table");
    for (uint32_t i = 0; i < count; ++i) {
        const bool isTable = (m_.U32(at + kTableHeader + kEntry * uint64_t(i) + 4) & kSubdirectory) != 0;
        if (isTable != (level + 1 < kLevels))
            RaiseDamaged(isTable ? "the resource directory nests deeper than three levels"
                                 : "a resource directory entry above the language level holds data");
    }
    return count;
}

TResourceKey TTreeReader::EntryKey(uint64_t entry)
{
    const uint32_t key = m_.U32(entry);
    TResourceKey result;
    result.named = (key & kNamed) != 0;
    if (result.named)
        result.name = ReadName(key & ~kNamed);
    else
        result.id = key;
    return result;
}

bool TTreeReader::FindEntry(uint32_t table, int level, const TResourceKey& key, uint32_t& target)
{
    const uint32_t count = CheckedTable(table, level);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = base_ + table + kTableHeader + kEntry * uint64_t(i);
        if (EntryKey(entry) == key) {
            target = m_.U32(entry + 4) & ~kSubdirectory;
            return true;
        }
    }
    return false;
}

void TTreeReader::ReadLeaf(uint32_t offset, TResourceData& data)
{
    CheckInside(offset, kDataEntry, "data entry");
    const uint32_t rva = m_.U32(base_ + offset);
    data.size = m_.U32(base_ + offset + 4);
    data.codePage = m_.U32(base_ + offset + 8);
    data.sourceOffset = image_.FileOffset(rva, data.size, "resource data");
}

bool TTreeReader::FirstEntry(uint32_t table, int level, uint32_t& target, TResourceKey& key)
{
    const uint32_t count = CheckedTable(table, level);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = base_ + table + kTableHeader + kEntry * uint64_t(i);
        TResourceKey candidate = EntryKey(entry);
        if (i == 0 || candidate < key) {
            key = std::move(candidate);
            target = m_.U32(entry + 4) & ~kSubdirectory;
        }
    }
    return count > 0;
}

bool TTreeReader::FindLeaf(uint32_t type, const TResourceKey* name, TResourceData& data, TResourceKey* foundName)
{
    uint32_t names = 0, languages = 0;
    if (!Start() || !FindEntry(0, 0, TResourceKey::Id(type), names))
        return false;
    TResourceKey first;
    if (name ? !FindEntry(names, 1, *name, languages) : !FirstEntry(names, 1, languages, first))
        return false;
    if (foundName)
        *foundName = name ? *name : first;
    // The neutral language, which is all this tool writes; else the first in the order the
    // loader searches.
    const uint32_t count = CheckedTable(languages, 2);
    bool found = false;
    TResourceKey best;
    uint32_t leaf = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = base_ + languages + kTableHeader + kEntry * uint64_t(i);
        TResourceKey key = EntryKey(entry);
        const bool neutral = key == TResourceKey::Id(0);
        if (!found || neutral || key < best) {
            best = std::move(key);
            leaf = m_.U32(entry + 4);
            found = true;
        }
        if (neutral)
            break;
    }
    if (found)
        ReadLeaf(leaf, data);
    return found;
}

// Tables breadth first, as resource compilers write them: every table's offset is known
// before its entries point at it.
struct TDirectoryLayout {
    std::map<const TResourceNode*, uint32_t> tables, leaves;
    std::vector<const TResourceNode*> tableOrder, leafOrder;
    std::vector<std::pair<const std::u16string*, uint32_t>> names;
    uint32_t size = 0;

    explicit TDirectoryLayout(const TResourceNode& root)
    {
        std::deque<const TResourceNode*> queue{&root};
        while (!queue.empty()) {
            const TResourceNode* table = queue.front();
            queue.pop_front();
            tables[table] = size;
            tableOrder.push_back(table);
            size += kTableHeader + kEntry * static_cast<uint32_t>(table->children.size());
            for (const TResourceNode& child : table->children)
                if (!child.data)
                    queue.push_back(&child);
        }
        AddLeaves(root);
        for (const TResourceNode* table : tableOrder)
            for (const TResourceNode& child : table->children)
                if (child.key.named) {
                    names.emplace_back(&child.key.name, size);
                    size += 2 + 2 * static_cast<uint32_t>(child.key.name.size());
                }
    }

    void AddLeaves(const TResourceNode& node)
    {
        for (const TResourceNode& child : node.children) {
            if (child.data) {
                leaves[&child] = size;
                leafOrder.push_back(&child);
                size += kDataEntry;
            } else {
                AddLeaves(child);
            }
        }
    }
};

void CollectLeaves(TResourceNode& node, std::vector<TResourceData*>& leaves)
{
    for (TResourceNode& child : node.children) {
        if (child.data)
            leaves.push_back(child.data.get());
        else
            CollectLeaves(child, leaves);
    }
}

}  // namespace

TResourceKey TResourceKey::Id(uint32_t id)
{
    TResourceKey key;
    key.id = id;
    return key;
}

TResourceKey TResourceKey::Name(const std::string& ascii)
{
    TResourceKey key;
    key.named = true;
    for (char c : ascii)
        key.name += static_cast<char16_t>(static_cast<uint8_t>(c));
    return key;
}

bool TResourceKey::operator==(const TResourceKey& other) const
{
    if (named != other.named)
        return false;
    if (!named)
        return id == other.id;
    if (name.size() != other.name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (UpperUnit(name[i]) != UpperUnit(other.name[i]))
            return false;
    return true;
}

bool TResourceKey::operator<(const TResourceKey& other) const
{
    if (named != other.named)
        return named;
    if (!named)
        return id < other.id;
    return std::lexicographical_compare(name.begin(), name.end(), other.name.begin(), other.name.end(),
                                        [](char16_t a, char16_t b) { return UpperUnit(a) < UpperUnit(b); });
}

TResourceNode& TResourceNode::Child(const TResourceKey& key)
{
    for (TResourceNode& child : children)
        if (child.key == key)
            return child;
    TResourceNode child;
    child.key = key;
    const auto at = std::upper_bound(children.begin(), children.end(), child,
                                     [](const TResourceNode& a, const TResourceNode& b) { return a.key < b.key; });
    return *children.insert(at, std::move(child));
}

const TResourceNode* TResourceNode::Find(const TResourceKey& key) const
{
    for (const TResourceNode& child : children)
        if (child.key == key)
            return &child;
    return nullptr;
}

bool FindRcDataLeaf(TModuleReader& file, const TPeImage& image, const std::string& name, TResourceData& data)
{
    const TResourceKey key = TResourceKey::Name(name);
    return TTreeReader(file, image).FindLeaf(kRtRcData, &key, data, nullptr);
}

bool FindResourceLeaf(TModuleReader& file, const TPeImage& image, uint32_t type, const TResourceKey* name,
                      TResourceData& data, TResourceKey* found)
{
    return TTreeReader(file, image).FindLeaf(type, name, data, found);
}

TResourceNode ReadResourceTree(TModuleReader& file, const TPeImage& image)
{
    return TTreeReader(file, image).Read();
}

void SetResource(TResourceNode& root, uint32_t type, const TResourceKey& key, int newIndex)
{
    TResourceNode& named = root.Child(TResourceKey::Id(type)).Child(key);
    if (named.data)
        throw EError(Format("Damaged module: a resource of type %u is not a table of languages", type));
    named.children.clear();
    TResourceNode& neutral = named.Child(TResourceKey::Id(0));
    neutral.data = std::make_unique<TResourceData>();
    neutral.data->newIndex = newIndex;
}

std::vector<TResourceData*> ResourceLeaves(TResourceNode& root)
{
    std::vector<TResourceData*> leaves;
    CollectLeaves(root, leaves);
    return leaves;
}

size_t ResourceDirectorySize(const TResourceNode& root)
{
    return TDirectoryLayout(root).size;
}

std::vector<uint8_t> ResourceDirectoryBytes(const TResourceNode& root, const std::vector<uint32_t>& dataRva)
{
    const TDirectoryLayout layout(root);
    std::vector<uint8_t> out(layout.size, 0);
    std::map<const std::u16string*, uint32_t> nameAt;
    for (const auto& [name, at] : layout.names) {
        nameAt[name] = at;
        Put16(out, at, static_cast<uint32_t>(name->size()));
        for (size_t i = 0; i < name->size(); ++i)
            Put16(out, at + 2 + 2 * i, (*name)[i]);
    }
    for (const TResourceNode* table : layout.tableOrder) {
        const uint32_t at = layout.tables.at(table);
        Put32(out, at, table->characteristics);
        Put32(out, at + 4, table->timeStamp);
        Put32(out, at + 8, table->version);
        const auto named = std::count_if(table->children.begin(), table->children.end(),
                                         [](const TResourceNode& c) { return c.key.named; });
        Put16(out, at + 12, static_cast<uint32_t>(named));
        Put16(out, at + 14, static_cast<uint32_t>(table->children.size() - static_cast<size_t>(named)));
        for (size_t i = 0; i < table->children.size(); ++i) {
            const TResourceNode& child = table->children[i];
            const size_t entry = at + kTableHeader + kEntry * i;
            Put32(out, entry, child.key.named ? kNamed | nameAt.at(&child.key.name) : child.key.id);
            Put32(out, entry + 4, child.data ? layout.leaves.at(&child) : kSubdirectory | layout.tables.at(&child));
        }
    }
    if (dataRva.size() != layout.leafOrder.size())
        throw EError("Internal error: resource data and leaves differ in number");
    for (size_t i = 0; i < layout.leafOrder.size(); ++i) {
        const TResourceNode* leaf = layout.leafOrder[i];
        const uint32_t at = layout.leaves.at(leaf);
        Put32(out, at, dataRva[i]);
        Put32(out, at + 4, leaf->data->size);
        Put32(out, at + 8, leaf->data->codePage);
    }
    return out;
}
