/*
 * Lists what a package holds as text and counts the problems met on the way. DescribeFile takes
 * either a bare package or a module with the package among its resources, and hands the package to
 * DescribePackage. That first measures the head with THeadCost, then loads the header and the
 * message table, and then decodes the entries one after another without keeping their output. A
 * head that cannot be read raises EError, while a bad entry only adds to the count and the listing
 * goes on. For a module, the other resources and the program's identity follow.
 */
#include "PackageLister.h"

#include <algorithm>
#include <cstring>

#include "Manifest.h"
#include "PeFormat.h"
#include "PeResources.h"
#include "ResourceTree.h"
#include "VendorIdentity.h"
#include "crypto/qxStream.h"
#include "ToolErrors.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"

namespace {

std::string FlagText(uint16_t flags)
{
    // The number shows all the bits, so a bit that has no name in FlagNames is still visible.
    std::string text = Format("0x%04X", flags);
    for (const TFlagName& flag : FlagNames())
        if (flags & flag.mask)
            text += std::string(" ") + flag.name;
    return text;
}

void AddList(std::string& out, const char* title, const TStringList& list)
{
    out += Format("%s: %d\n", title, list.Count());
    for (const std::string& line : list)
        out += "  " + line + "\n";
}

// Walks the header and the tables as the package's reader does, keeping nothing, and adds
// up the memory that reading them takes: a damaged count of empty strings costs two bytes of
// the package each and far more in memory. Stops where the bytes stop making sense (the
// reader then says why), or once the budget is spent.
class THeadCost {
public:
    // Reads go through a buffer of 64 KiB, so the stream may end up well past the last byte
    // measured.
    explicit THeadCost(TStream& stream) : stream_(stream), buffer_(1 << 16) {}

    // Returns a value above budget only when the head costs too much. Bytes that end early or make
    // no sense return what was added up so far, and the caller goes on to the real reader. The
    // steps follow the stored order of the fields: one step too few or too many, and every later
    // count is taken from the wrong bytes.
    int64_t Measure(int64_t budget)
    {
        budget_ = budget;
        Skip(2);  // flags
        const int64_t checkLength = Signed16();
        if (checkLength < 0 || checkLength > kCheckBlockSize)
            return cost_;
        Skip(checkLength);
        const int64_t files = Signed16();
        for (int64_t i = 0; i < files && Going(); ++i) {
            // The header holds its entries through pointers, so each one costs the record and a
            // pointer; String adds the name.
            cost_ += static_cast<int64_t>(sizeof(TFileInfo) + sizeof(void*));
            String();
            Skip(1 + 4 * 4);  // compressed, the three sizes, the folder
        }
        Skip(2 + 2);  // TempFolderIndex, SetupInfIndex
        Strings(3);
        Strings(Signed32());  // target folders
        Strings(Signed32());  // earlier products
        Skip(4);              // folder mask
        Strings(4);
        Strings(Unsigned16());  // components
        Strings(Unsigned16());  // component lines
        Skip(1 + 8);            // SetFileTime, FileTime
        // At the end of the bytes this reads as 0, so no strings are expected.
        if (Unsigned8() != 0)
            Strings(2);         // the self-copy's path and key
        // DescribePackage reads this table separately, straight after the header, but it is held
        // in memory too and so counts here.
        Strings(1);             // the message table
        return cost_;
    }

private:
    bool Going() const { return ok_ && cost_ <= budget_; }

    // The next count bytes, into bytes unless it is null.
    void Take(int64_t count, uint8_t* bytes = nullptr)
    {
        // Going also looks at the budget: a string whose length already broke it is not read
        // through.
        while (count > 0 && Going()) {
            if (at_ == filled_) {
                const TResult<int32_t> n = stream_.Read(buffer_.data(), static_cast<int32_t>(buffer_.size()));
                if (!n)
                    DiscardError();  // the reader meets it again and says it
                if (!n || *n == 0) {
                    // An error and the end of the stream are treated alike: ok_ stays false from
                    // here on, which ends every loop in the class.
                    ok_ = false;
                    return;
                }
                at_ = 0;
                filled_ = static_cast<size_t>(*n);
            }
            const size_t piece = std::min(static_cast<size_t>(count), filled_ - at_);
            if (bytes) {
                std::memcpy(bytes, buffer_.data() + at_, piece);
                bytes += piece;
            }
            at_ += piece;
            count -= static_cast<int64_t>(piece);
        }
    }
    void Skip(int64_t count) { Take(count); }
    uint32_t Unsigned(int size)
    {
        // Least significant byte first: 34 12 gives 0x1234. When the bytes run out in the middle,
        // the result is 0 and not a partial number.
        uint8_t bytes[4] = {};
        Take(size, bytes);
        return ok_ ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24
                   : 0;
    }
    uint32_t Unsigned8() { return Unsigned(1); }
    int64_t Unsigned16() { return Unsigned(2); }
    // The sign is kept: FF FF becomes -1, and a loop over a negative count does nothing.
    int64_t Signed16() { return static_cast<int16_t>(Unsigned(2)); }
    int64_t Signed32() { return static_cast<int32_t>(Unsigned(4)); }
    // A string of a list: the string's own room twice over (a list grows by doubling).
    void String()
    {
        const int64_t length = Unsigned16();
        // Added before the characters are skipped, so that the budget can stop the walk first.
        // Where std::string takes 32 bytes, an empty string costs 64 and one of 100 characters
        // 164.
        cost_ += 2 * static_cast<int64_t>(sizeof(std::string)) + length;
        Skip(length);
    }
    void Strings(int64_t count)
    {
        // The count comes from the package and may be in the billions; Going ends the loop when
        // the bytes or the budget run out.
        for (int64_t i = 0; i < count && Going(); ++i)
            String();
    }

    TStream& stream_;
    std::vector<uint8_t> buffer_;
    // The bytes of buffer_ from at_ up to filled_ are read but not yet used.
    size_t at_ = 0, filled_ = 0;
    int64_t budget_ = 0;
    int64_t cost_ = 0;
    bool ok_ = true;
};

}  // namespace

TPackageReport DescribePackage(TStream& package, const std::string& password, TCodePage* codePage)
{
    TPackageReport report;
    std::string& out = report.text;
    const int64_t size = Check(package.Size());
    Check(package.SetPosition(0));
    // The header and the tables are held in memory: what reading them takes is known
    // before they are read, whatever the package's size or its counts say.
    {
        TStreamWindow head(package, size);
        // Measuring stops soon after the budget is passed, so the cost is then only a lower bound,
        // and the message says "more than".
        const int64_t cost = THeadCost(head).Measure(kMaxListedHead);
        if (cost > kMaxListedHead)
            throw EError("Invalid package: its header and tables would take more than " +
                         std::to_string(kMaxListedHead >> 20) + " MiB of memory (are their counts damaged?)");
    }
    // Measuring has moved the position, and the header must be read from the first byte.
    Check(package.SetPosition(0));
    TYBHeaderSL header;
    std::string table;
    if (!header.LoadFromStream(package))
        throw EError("Invalid package: the header or the file table is damaged or cut short");
    if (!ReadStreamString(package, table)) {
        DiscardError();  // said in the listing's own words
        throw EError("Invalid package: the message table is cut short");
    }
    TStringList messages;
    messages.SetText(table);

    // The length of the check block alone decides whether the package counts as protected.
    const bool encrypted = header.CheckLength > 0;
    out += "Package: " + std::to_string(size) + " bytes\n";
    out += "Flags: " + FlagText(header.Flags) + "\n";
    std::string key;
    if (!encrypted) {
        out += "Password: none\n";
    } else if (password.empty()) {
        out += Format("Password: protected (check block of %d bytes); entries not checked without it\n",
                      header.CheckLength);
    } else if (PasswordMatchesCheckBlock(header.CheckBlock, kCheckBlockSize, header.CheckLength, password)) {
        out += "Password: protected; the given password matches\n";
        // The key is set only after a match, so a key that is not empty means below that the
        // entries can be decoded. A wrong password leaves it empty and their check at "-".
        key = password;
    } else {
        out += "Password: protected; the given password does NOT match\n";
        ++report.problems;
    }

    out += Format("Files: %d\n", static_cast<int>(header.Files.size()));
    out += "  #     folder  size        stored      cipher      compressed  encrypted  check  name\n";
    // Behind the message table the entries' data lie back to back in table order. The table gives
    // no offsets, so each position is the sum of the stored sizes before it.
    int64_t position = Check(package.Position());
    TEntryDecoder decoder(key);
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        std::string check = "-";
        // Compares with what is left: with 100 bytes remaining, an entry of 150 is cut short. The
        // position then passes the end, what is left turns negative, and the entries after it are
        // reported as cut short too.
        if (entry.StoredSize > size - position) {
            check = "CUT SHORT";
            ++report.problems;
        } else if (!encrypted || !key.empty()) {
            // Each entry is read in pieces through a window on its bytes.
            Check(package.SetPosition(position));
            TStreamWindow data(package, entry.StoredSize);
            TCountingStream sink;
            if (decoder.Decode(data, sink, entry)) {
                // SIZE means that the data decoded without an error but gave another number of
                // bytes than the table states.
                check = sink.Written() == entry.ExtractedSize ? "ok" : "SIZE";
            } else {
                DiscardError();  // the listing says DAMAGED
                check = "DAMAGED";
            }
            if (check != "ok")
                ++report.problems;
        }
        out += Format("  %-5d %-7d %-11d %-11d %-11d %-11s %-10s %-6s %s\n", static_cast<int>(i), entry.FolderIndex,
                      entry.ExtractedSize, entry.StoredSize, entry.CipherSize, entry.Compressed ? "yes" : "no",
                      encrypted ? "yes" : "no", check.c_str(), entry.Name.c_str());
        // Advances by the stored size whatever the check said, so a damaged entry does not shift
        // the ones after it.
        position += entry.StoredSize;
    }
    // The entries must account for the package to its last byte: 12 extra bytes at the end are one
    // problem.
    if (position != size) {
        out += "Data: " + std::to_string(size - position) + " bytes after the last entry's data\n";
        ++report.problems;
    }
    out += Format("TempFolderIndex: %d\n", header.TempFolderIndex);
    out += Format("SetupInfIndex: %d\n", header.SetupInfIndex);
    out += "DefaultFolder: " + header.DefaultFolder + "\n";
    out += "RunCommand: " + header.RunCommand + "\n";
    out += "RunParams: " + header.RunParams + "\n";
    AddList(out, "TargetFolders", header.TargetFolders);
    AddList(out, "EarlierProducts", header.EarlierProducts);
    out += Format("FolderMask: 0x%08X\n", header.FolderMask);
    out += "UninstallDir: " + header.UninstallDir + "\n";
    out += "UninstallIcon: " + header.UninstallIcon + "\n";
    out += "AfterUninstallCommand: " + header.AfterUninstallCommand + "\n";
    out += "AfterUninstallParams: " + header.AfterUninstallParams + "\n";
    AddList(out, "Components", header.Components);
    AddList(out, "ComponentInfLines", header.ComponentInfLines);
    out += Format("SetFileTime: %s\n", header.SetFileTime ? "yes" : "no");
    out += "FileTime: " + DateTimeText(header.FileTime) + "\n";
    out += Format("SelfCopy: %s\n", header.SelfCopy ? "yes" : "no");
    if (header.SelfCopy) {
        out += "SelfCopyPath: " + header.SelfCopyPath + "\n";
        out += "SelfCopyRegKey: " + header.SelfCopyRegKey + "\n";
    }
    out += Format("Messages: %d\n", messages.Count());
    for (int i = 0; i < messages.Count(); ++i)
        out += Format("  %-2d %-16s %s\n", i, MessageKey(i).c_str(), messages[i].c_str());
    // A short table is one problem, however many lines it lacks.
    if (messages.Count() < msgLineCount) {
        out += Format("  (%d lines are missing)\n", msgLineCount - messages.Count());
        ++report.problems;
    }
    // The listing's own words are ASCII, which every code page keeps.
    if (codePage)
        out = codePage->TerminalText(out);
    return report;
}

TPackageReport DescribePackage(const std::vector<uint8_t>& package, const std::string& password)
{
    TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
    return DescribePackage(stream, password);
}

namespace {

// Far more than a manifest or a version resource needs; a larger one is not read.
constexpr uint32_t kMaxIdentityResource = 64 << 10;

// The bytes of the resource of that type (its first name when name is null); empty when the
// module has none.
std::vector<uint8_t> ResourceBytes(TModuleReader& reader, const TPeImage& image, uint32_t type,
                                   const TResourceKey* name, TResourceKey* found = nullptr)
{
    TResourceData data;
    // An empty result stands for a missing resource, and the callers word it as "none".
    if (!FindResourceLeaf(reader, image, type, name, data, found))
        return {};
    // Checked before the buffer is allocated, because the size comes from the file and could ask
    // for up to 4 GiB. The error is not caught in DescribeIdentity, so it ends the listing.
    if (data.size > kMaxIdentityResource)
        throw EError(Format("a resource of type %u takes %u bytes, more than such a resource ever needs", type,
                            data.size));
    std::vector<uint8_t> bytes(data.size);
    reader.Read(data.sourceOffset, bytes.data(), bytes.size());
    return bytes;
}

std::string KeyText(const TResourceKey& key)
{
    if (!key.named)
        return std::to_string(key.id);
    std::string text;
    // Keeps the listing ASCII: each UTF-16 unit from 0x80 up becomes a question mark.
    for (char16_t c : key.name)
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

// What Windows takes from the program before it runs it: the manifest's execution level,
// the file's icon (the first icon group) and the version information.
std::string DescribeIdentity(TStream& file, int& problems)
{
    TModuleReader reader(file);
    const TPeImage image = ReadPeImage(reader);
    const TResourceKey first = TResourceKey::Id(1);
    std::string out;
    const std::vector<uint8_t> manifest = ResourceBytes(reader, image, kRtManifest, &first);
    const std::string text(manifest.begin(), manifest.end());
    // Finds only this exact spelling, with a single quote; a manifest that words it otherwise
    // shows "not given". The text searched for is 31 characters long, so the value starts at level
    // + 31 and runs to the next quote: found at 100, with the closing quote at 140, it has 9
    // characters.
    const size_t level = text.find("requestedExecutionLevel level='");
    out += "Execution level: " +
           (level == std::string::npos ? std::string(manifest.empty() ? "none (no manifest)" : "not given")
                                       : text.substr(level + 31, text.find('\'', level + 31) - level - 31)) +
           "\n";
    TResourceKey group;
    const std::vector<uint8_t> icon = ResourceBytes(reader, image, kRtGroupIcon, nullptr, &group);
    // An icon group starts with a header of 6 bytes whose last two hold the number of images, low
    // byte first: 7 and 0 mean 7 images.
    out += icon.size() >= 6 ? Format("Icon: %s, %u images\n", KeyText(group).c_str(), icon[4] | icon[5] << 8)
                            : std::string("Icon: none\n");
    const std::vector<uint8_t> version = ResourceBytes(reader, image, kRtVersion, &first);
    if (version.empty())
        return out + "Version: none\n";
    try {
        const TVersionInfo info = ReadVersionResource(version);
        out += Format("Version: %u.%u.%u.%u\n", info.version[0], info.version[1], info.version[2], info.version[3]);
        for (const auto& [key, value] : info.strings)
            out += "  " + key + ": " + value + "\n";
    } catch (const EError& error) {
        // A version resource that cannot be parsed costs one problem, whereas a missing one costs
        // none.
        out += "Version: DAMAGED (" + error.Message() + ")\n";
        ++problems;
    }
    return out;
}

}  // namespace

TPackageReport DescribeFile(TStream& file, const std::string& password, TCodePage* codePage)
{
    if (!LooksLikeModule(file))
        return DescribePackage(file, password, codePage);
    TResourceSpan span;
    if (!FindRcData(file, "YB_STORAGE", span))
        throw EError("The module holds no resource YB_STORAGE");
    // The window makes the resource look like a bare package: position 0 is its first byte and its
    // size is the resource's, on which the check of the entries' total relies.
    Check(file.SetPosition(static_cast<int64_t>(span.offset)));
    TStreamWindow package(file, static_cast<int64_t>(span.size));
    TPackageReport report = DescribePackage(package, password, codePage);
    for (const char* name : {"DIALOGS", "CLIENT_DLL"}) {
        TResourceSpan dll;
        // Both resources are optional, so a missing one gets no line and is no problem.
        if (!FindRcData(file, name, dll))
            continue;
        Check(file.SetPosition(static_cast<int64_t>(dll.offset)));
        TStreamWindow data(file, static_cast<int64_t>(dll.size));
        TCountingStream sink;
        // These resources have no row in the file table, so an entry is made up that says only
        // "compressed", and the password is empty. With no size to compare, the inflated size is
        // shown but not checked.
        TFileInfo entry;
        entry.Compressed = true;
        std::string check = "ok";
        if (!DecodeEntry(data, sink, std::string(), entry)) {
            DiscardError();  // the listing says DAMAGED
            check = "DAMAGED";
            ++report.problems;
        }
        report.text += Format("Resource %s: %s bytes stored, %s bytes inflated, %s\n", name,
                              std::to_string(dll.size).c_str(), std::to_string(sink.Written()).c_str(), check.c_str());
    }
    // Added after DescribePackage has put its own text through codePage, so these lines do not
    // pass through it.
    report.text += DescribeIdentity(file, report.problems);
    return report;
}

TPackageReport DescribeFile(const std::vector<uint8_t>& file, const std::string& password)
{
    TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
    return DescribeFile(stream, password);
}
