/*
 * Turns what a vendor gives (execution level, icon, version values) into resources for a packed
 * program's module. An .ico file is taken apart by ParseIconFile; version values pass through
 * SetVersionValue, which checks each one as it is given, and MissingVersionKeys then tells which
 * required ones are absent. VendorResources brings it together: it wraps the manifest, the version
 * block and the icon as resources to write, and frees the numbers of the old icon's images before
 * it hands out new ones. VersionResourceBytes and ReadVersionResource are the two directions of
 * one format, nested blocks padded to four bytes, and must agree on its layout.
 */
#include "VendorIdentity.h"

#include <algorithm>

#include "CodePage.h"
#include "PeFormat.h"
#include "ToolErrors.h"
#include "rtl/Text.h"
#include "ybAppManifest.h"

// The level is written only on a match, so the caller's value survives an unknown text.
bool ParseExecutionLevel(const std::string& text, TExecutionLevel& level)
{
    static const std::pair<const char*, TExecutionLevel> names[] = {
        {"admin", TExecutionLevel::Admin}, {"highest", TExecutionLevel::Highest}, {"user", TExecutionLevel::User}};
    for (const auto& [name, value] : names)
        if (SameText(text, name)) {
            level = value;
            return true;
        }
    return false;
}

std::string ManifestText(TExecutionLevel level)
{
    // Indexed by the enum's value, so the order must stay that of TExecutionLevel: Admin 0,
    // Highest 1, User 2.
    const char* const names[] = {YB_LEVEL_ADMIN, YB_LEVEL_HIGHEST, YB_LEVEL_USER};
    return std::string(YB_MANIFEST_HEAD) + names[static_cast<int>(level)] + YB_MANIFEST_TAIL;
}

namespace {

constexpr uint32_t kIconHeader = 6, kIconEntry = 16, kGroupEntry = 14;
constexpr uint32_t kMaxIconImages = 255;

// Little-endian reads without a bounds check: the caller makes sure that the two bytes (four for
// Get32) are there. The bytes 0x34 0x12 give 0x1234.
uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | uint32_t(bytes[at + 1]) << 8; }
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) { return Get16(bytes, at) | Get16(bytes, at + 2) << 16; }

bool IsPngOrDib(const std::vector<uint8_t>& image)
{
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= 8 && std::equal(png, png + 8, image.begin()))
        return true;
    // A DIB has no signature, but its header starts with its own size; headers of any other size
    // than 40 are refused.
    return image.size() >= 40 && Get32(image, 0) == 40;  // BITMAPINFOHEADER
}

}  // namespace

std::vector<TIconImage> ParseIconFile(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // Throws, so each check below may rely on those before it; the size is tested first because
    // Get16 does not look at bounds.
    const auto fail = [&name](const std::string& why) { throw EError(name + " is not an icon file: " + why); };
    if (bytes.size() < kIconHeader || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1)
        fail("it does not start with the header of an .ico file");
    const uint32_t count = Get16(bytes, 4);
    if (count == 0 || count > kMaxIconImages)
        fail(Format("it names %u images (1 to %u make an icon)", count, kMaxIconImages));
    // With one image the directory ends at 6 + 16 = 22, the lowest offset at which its data may
    // start.
    const uint64_t directoryEnd = kIconHeader + uint64_t(kIconEntry) * count;
    if (directoryEnd > bytes.size())
        fail("its directory of images is cut off");
    std::vector<TIconImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kIconHeader + size_t(kIconEntry) * i;
        // Both are 32-bit in the file but are added in 64 bits, so that a huge offset plus size
        // cannot wrap round and seem to lie inside.
        const uint64_t size = Get32(bytes, at + 8), offset = Get32(bytes, at + 12);
        if (size == 0 || offset < directoryEnd || offset + size > bytes.size())
            fail(Format("image %u lies outside the file", i + 1));
        // Only 12 of the entry's 16 bytes are kept: the last four are the image's offset in the
        // .ico file, which means nothing in a module.
        std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 12), images[i].entry);
        images[i].data.assign(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
        if (!IsPngOrDib(images[i].data))
            fail(Format("image %u is neither PNG nor a bitmap", i + 1));
    }
    return images;
}

// A group entry is the .ico entry with its four-byte file offset replaced by a two-byte resource
// number, hence 14 bytes instead of 16: three images make 6 + 3 * 14 = 48 bytes. The caller must
// keep firstId + images.size() - 1 within 65535, as the numbers are 16-bit.
std::vector<uint8_t> IconGroupBytes(const std::vector<TIconImage>& images, uint16_t firstId)
{
    std::vector<uint8_t> out(kIconHeader + kGroupEntry * images.size(), 0);
    // The word before it stays zero; type 1 means icons.
    Put16(out, 2, 1);
    Put16(out, 4, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const size_t at = kIconHeader + kGroupEntry * i;
        std::copy(images[i].entry, images[i].entry + 12, out.begin() + static_cast<long>(at));
        Put16(out, at + 12, static_cast<uint32_t>(firstId + i));
    }
    return out;
}

// --- Version information -------------------------------------------------------------

const std::string* TVersionInfo::Find(const std::string& key) const
{
    // The letter case must match exactly, which is enough for keys set by SetVersionValue, as it
    // stores the spelling of VersionKeys. Of two equal keys the first is found.
    for (const auto& [k, value] : strings)
        if (k == key)
            return &value;
    return nullptr;
}

const std::vector<std::string>& VersionKeys()
{
    // The order matters: the first kRequiredVersionKeys entries are the required ones, and
    // SetVersionValue sorts by it. A new optional key belongs after them.
    static const std::vector<std::string> keys = {"ProductName",    "CompanyName",    "FileDescription", "FileVersion",
                                                  "ProductVersion", "LegalCopyright", "Comments",        "OriginalFilename"};
    return keys;
}

namespace {

// Takes exactly four decimal numbers joined by dots, without spaces or signs. Each part is stored
// as soon as it is read, so a false result may leave version partly overwritten.
bool ParseFourNumbers(const std::string& text, uint16_t (&version)[4])
{
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != '.'))
            return false;
        const size_t start = at;
        uint32_t value = 0;
        // Five digits keep value at 99999 or less, so it cannot overflow before the range check. A
        // sixth digit is left unread and fails as a missing dot or as text after the last number.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5)
            value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
        if (at == start || value > 65535)
            return false;
        version[part] = static_cast<uint16_t>(value);
    }
    return at == text.size();
}

// The code points of the Windows-1252 bytes 0x80 to 0x9F (the rest are Latin-1's).
const char16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Manifest texts are UTF-8 or, as the setup program's texts, Windows-1252.
std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    if (DecodeUtf8(text, out))
        return out;
    // Starts again from nothing, whatever the failed decoding left in out. Byte 0x80 then becomes
    // 0x20AC, and a lone 0xE9 becomes U+00E9.
    out.clear();
    for (char c : text) {
        const uint8_t b = static_cast<uint8_t>(c);
        out += b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

// The fixed part is 13 fields of 32 bits, 13 * 4 = 52 bytes; WriteFixedInfo must write exactly
// that many.
constexpr uint32_t kFixedInfoSize = 52;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint16_t kTextBlock = 1, kBinaryBlock = 0;

// Writes the nested blocks of a version resource: each has its length, the length of its
// value, its type and its key, and starts on a 32-bit boundary.
class TBlockWriter {
public:
    // Returns the block's offset, which End needs to fill in the length left as 0 here. The caller
    // counts valueLength in UTF-16 units with the closing zero for a text, in bytes for a binary
    // value. With the key FileVersion the header and key take 6 + 2 * 11 + 2 = 30 bytes, padded to
    // 32, where the value starts.
    size_t Begin(const std::u16string& key, uint32_t valueLength, uint16_t type)
    {
        Align();
        const size_t at = out_.size();
        U16(0);
        U16(valueLength);
        U16(type);
        Text(key);
        Align();
        return at;
    }
    // Call it once the inner blocks have ended and before the next sibling begins, as the length
    // is everything written since at. Padding between siblings comes from the next Begin, so it
    // counts in the parent's length only.
    void End(size_t at) { Put16(out_, at, static_cast<uint32_t>(out_.size() - at)); }
    void U16(uint32_t value)
    {
        out_.resize(out_.size() + 2);
        Put16(out_, out_.size() - 2, value);
    }
    void U32(uint32_t value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Text(const std::u16string& text)
    {
        for (char16_t c : text)
            U16(c);
        U16(0);
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    // Rounds up to a multiple of four with zero bytes: 30 becomes 32, and 32 stays.
    void Align() { out_.resize((out_.size() + 3) & ~size_t(3), 0); }
    std::vector<uint8_t> out_;
};

void WriteFixedInfo(TBlockWriter& w, const uint16_t (&v)[4])
{
    const uint32_t high = uint32_t(v[0]) << 16 | v[1], low = uint32_t(v[2]) << 16 | v[3];
    const uint32_t fields[] = {kFixedSignature, 0x00010000, high, low, high, low,
                               0x3F /* flags mask */, 0 /* flags */, 0x00040004 /* NT, Win32 */,
                               1 /* application */, 0, 0, 0};
    for (uint32_t field : fields)
        w.U32(field);
}

}  // namespace

void SetVersionValue(TVersionInfo& info, const std::string& key, const std::string& value)
{
    // From here on the listed spelling is used, not the caller's, so "fileversion" is stored as
    // "FileVersion" and counts as a repeat of it.
    const auto known = std::find_if(VersionKeys().begin(), VersionKeys().end(),
                                    [&key](const std::string& k) { return SameText(k, key); });
    if (known == VersionKeys().end()) {
        std::string list;
        for (const std::string& k : VersionKeys())
            list += (list.empty() ? "" : ", ") + k;
        throw EError("unknown version key \"" + key + "\" (" + list + ")");
    }
    if (info.Find(*known))
        throw EError(*known + " is given twice");
    // Windows would show a required key's empty value as a blank line of the file's properties.
    const bool required = known - VersionKeys().begin() < static_cast<std::ptrdiff_t>(kRequiredVersionKeys);
    // Spaces and tabs alone count as empty, but the value is stored as given. Optional keys may be
    // empty.
    if (required && TrimIf(value, [](char c) { return c == ' ' || c == '\t'; }).empty())
        throw EError(*known + " is empty; it is required");
    if (*known == "FileVersion" && !ParseFourNumbers(value, info.version))
        throw EError("FileVersion \"" + value + "\" is not four numbers from 0 to 65535 (such as 1.2.0.15)");
    // Block lengths are 16-bit. A value of 1024 bytes is at most 1024 UTF-16 units, so eight
    // values take about 16 KiB and the whole resource stays well below 65535 bytes.
    if (value.size() > 1024)
        throw EError(*known + " is " + std::to_string(value.size()) + " bytes long; at most 1024 fit");
    info.strings.emplace_back(*known, value);
    // Always in the order of the keys: the same values give the same bytes.
    std::stable_sort(info.strings.begin(), info.strings.end(), [](const auto& a, const auto& b) {
        const auto& keys = VersionKeys();
        return std::find(keys.begin(), keys.end(), a.first) < std::find(keys.begin(), keys.end(), b.first);
    });
}

std::string MissingVersionKeys(const TVersionInfo& info)
{
    std::string missing;
    // Being present is enough, since SetVersionValue refuses a blank value for these keys.
    for (size_t i = 0; i < kRequiredVersionKeys; ++i)
        if (!info.Find(VersionKeys()[i]))
            missing += (missing.empty() ? "" : ", ") + VersionKeys()[i];
    return missing;
}

std::vector<uint8_t> VersionResourceBytes(const TVersionInfo& info)
{
    TBlockWriter w;
    // The blocks nest as root, StringFileInfo, table, string, and must be ended innermost first
    // for the lengths to come out right.
    const size_t root = w.Begin(u"VS_VERSION_INFO", kFixedInfoSize, kBinaryBlock);
    WriteFixedInfo(w, info.version);
    const size_t stringInfo = w.Begin(u"StringFileInfo", 0, kTextBlock);
    const size_t table = w.Begin(u"040904B0", 0, kTextBlock);  // US English, Unicode
    for (const auto& [key, value] : info.strings) {
        const std::u16string text = Utf16(value);
        // The extra unit is the closing zero that Text writes.
        const size_t entry = w.Begin(Utf16(key), static_cast<uint32_t>(text.size() + 1), kTextBlock);
        w.Text(text);
        w.End(entry);
    }
    w.End(table);
    w.End(stringInfo);
    const size_t varInfo = w.Begin(u"VarFileInfo", 0, kTextBlock);
    const size_t translation = w.Begin(u"Translation", 4, kBinaryBlock);
    // The same language and code page as the table's key 040904B0: 0x0409, and 1200 is 0x04B0.
    // Programs use this pair to find the table, so the two must change together.
    w.U16(0x0409);
    w.U16(1200);
    w.End(translation);
    w.End(varInfo);
    w.End(root);
    return w.Take();
}

namespace {

// One block of a version resource, its bounds checked against the bytes.
struct TBlock {
    size_t start = 0, end = 0;  // the block's bytes
    uint32_t valueLength = 0, type = 0;
    std::u16string key;
    size_t value = 0;  // where the value starts, on a 32-bit boundary after the key
};

class TBlockReader {
public:
    explicit TBlockReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    // The limit is the end of the enclosing block, so an inner block cannot reach beyond its
    // parent. The value may start past the block's end when the key fills the block, so whoever
    // reads the value checks that.
    TBlock Read(size_t at, size_t limit) const
    {
        TBlock block;
        block.start = at;
        if (limit > b_.size() || at + 6 > limit)
            Fail("a block is cut off");
        const uint32_t length = Get16(b_, at);
        // The minimum of 6 also keeps Children moving forward; a length of 0 would make it read
        // the same block for ever.
        if (length < 6 || at + length > limit)
            Fail(Format("the block at %u has a wrong length", static_cast<unsigned>(at)));
        block.end = at + length;
        block.valueLength = Get16(b_, at + 2);
        block.type = Get16(b_, at + 4);
        size_t p = at + 6;
        for (;; p += 2) {
            if (p + 2 > block.end)
                Fail("a key has no end");
            const char16_t c = static_cast<char16_t>(Get16(b_, p));
            if (c == 0)
                break;
            block.key += c;
        }
        block.value = Align(p + 2);
        return block;
    }
    // The blocks inside one, after its value.
    std::vector<TBlock> Children(const TBlock& parent, size_t valueBytes) const
    {
        std::vector<TBlock> children;
        // A block's length leaves out the padding after it, so the next start is rounded up; past
        // the last child this may go beyond the parent's end, which also ends the loop.
        for (size_t at = Align(parent.value + valueBytes); at < parent.end; at = Align(children.back().end))
            children.push_back(Read(at, parent.end));
        return children;
    }
    std::u16string Text(const TBlock& block) const
    {
        std::u16string text;
        // Stops at the block's end, the stated length or a zero, whichever comes first, so a text
        // without a closing zero is still read.
        for (size_t p = block.value; p + 2 <= block.end && text.size() < block.valueLength; p += 2) {
            const char16_t c = static_cast<char16_t>(Get16(b_, p));
            if (c == 0)
                break;
            text += c;
        }
        return text;
    }
    // Does not check bounds: ReadVersionResource first makes sure that the whole fixed part lies
    // inside the root block.
    uint32_t U32(size_t at) const { return Get32(b_, at); }

    [[noreturn]] static void Fail(const std::string& why) { throw EError("Damaged version information: " + why); }

private:
    static size_t Align(size_t at) { return (at + 3) & ~size_t(3); }
    const std::vector<uint8_t>& b_;
};

}  // namespace

TVersionInfo ReadVersionResource(const std::vector<uint8_t>& bytes)
{
    const TBlockReader r(bytes);
    const TBlock root = r.Read(0, bytes.size());
    if (root.key != u"VS_VERSION_INFO" || root.valueLength != kFixedInfoSize || root.value + kFixedInfoSize > root.end ||
        r.U32(root.value) != kFixedSignature)
        TBlockReader::Fail("it does not start with VS_VERSION_INFO and its fixed part");
    TVersionInfo info;
    // The file version, third and fourth of the fields WriteFixedInfo writes, hence offsets 8 and
    // 12.
    const uint32_t high = r.U32(root.value + 8), low = r.U32(root.value + 12);
    const uint16_t version[4] = {uint16_t(high >> 16), uint16_t(high), uint16_t(low >> 16), uint16_t(low)};
    std::copy(version, version + 4, info.version);
    // Strings are kept in the order they are stored, and a key present in two tables is listed
    // twice.
    for (const TBlock& part : r.Children(root, kFixedInfoSize)) {
        if (part.key != u"StringFileInfo")
            continue;
        for (const TBlock& table : r.Children(part, 0))
            for (const TBlock& entry : r.Children(table, 0))
                info.strings.emplace_back(EncodeUtf8(entry.key), EncodeUtf8(r.Text(entry)));
    }
    return info;
}

namespace {

// The image numbers a group names.
std::vector<uint32_t> GroupIds(const std::vector<uint8_t>& group)
{
    std::vector<uint32_t> ids;
    // Goes by the bytes present, not by the count in the header; an incomplete last entry is left
    // out.
    for (size_t at = kIconHeader; at + kGroupEntry <= group.size(); at += kGroupEntry)
        ids.push_back(Get16(group, at + 12));
    return ids;
}

// The first icon group, the one Explorer shows: its images are left out (unless another group
// names them too), and the vendor's take the numbers after those the other groups name, so
// that packing a packed program gives the same module.
uint32_t FreeFirstGroup(TModuleRewriter& module, const TResourceKey& first)
{
    const TResourceNode* groups = module.Resources().Find(TResourceKey::Id(kRtGroupIcon));
    // The numbers of all groups and languages are collected before anything is removed, as only
    // then is it known which images are shared. With kept 1, 2, 5 and dropped 5, 6, 7, image 5
    // stays, 6 and 7 go, and the vendor's images start at 6.
    std::vector<uint32_t> kept, dropped;
    if (groups)
        for (const TResourceNode& group : groups->children)
            for (const TResourceNode& language : group.children)
                if (language.data)
                    for (uint32_t id : GroupIds(module.Bytes(*language.data)))
                        (group.key == first ? dropped : kept).push_back(id);
    for (uint32_t id : dropped)
        if (std::find(kept.begin(), kept.end(), id) == kept.end())
            module.Remove(kRtIcon, TResourceKey::Id(id));
    // Can be 65536 when another group names image 65535; VendorResources refuses that.
    return kept.empty() ? 1 : *std::max_element(kept.begin(), kept.end()) + 1;
}

}  // namespace

std::vector<TNewResource> VendorResources(const TVendorIdentity& vendor, TModuleRewriter& module)
{
    // The writer owns its bytes, so it can still run after the vendor's data and the local vectors
    // are gone.
    const auto bytes = [](std::vector<uint8_t> data) {
        return [data = std::move(data)](TStream& output) {
            Check(output.WriteBuffer(data.data(), static_cast<int32_t>(data.size())));
        };
    };
    std::vector<TNewResource> resources;
    const std::string manifest = ManifestText(vendor.level);
    resources.push_back({"the manifest", bytes({manifest.begin(), manifest.end()}), kRtManifest, TResourceKey::Id(1)});
    if (vendor.hasVersion)
        resources.push_back({"the version information", bytes(VersionResourceBytes(vendor.version)), kRtVersion,
                             TResourceKey::Id(1)});
    if (vendor.icon.empty())
        return resources;
    const TResourceNode* groups = module.Resources().Find(TResourceKey::Id(kRtGroupIcon));
    // A copy, taken before FreeFirstGroup changes the module. Reusing the first group's key puts
    // the vendor's icon where Explorer looks; a module without icon groups gets a new one.
    const TResourceKey first = groups && !groups->children.empty() ? groups->children.front().key
                                                                     : TResourceKey::Name("APPICON");
    const uint32_t firstId = FreeFirstGroup(module, first);
    // The last number counts: six images from 65530 end at 65535 and fit, seven do not. This must
    // come before firstId is narrowed to 16 bits below.
    if (firstId + vendor.icon.size() - 1 > 65535)
        throw EError("the module's icons leave no numbers for the vendor's icon");
    for (size_t i = 0; i < vendor.icon.size(); ++i)
        resources.push_back({Format("image %u of the icon", static_cast<unsigned>(i + 1)), bytes(vendor.icon[i].data),
                             kRtIcon, TResourceKey::Id(static_cast<uint32_t>(firstId + i))});
    resources.push_back({"the icon group", bytes(IconGroupBytes(vendor.icon, static_cast<uint16_t>(firstId))),
                         kRtGroupIcon, first});
    return resources;
}
