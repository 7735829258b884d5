/*
 * Writes, marks, lists and checks storage files, laid out as a head, the member area, then a
 * directory. Writing goes front to back and returns to the head at the end, when the size of the
 * member area is known. Marking changes an entry in place and leaves the member's bytes where they
 * are. The check follows the same layout from the head on, gathering problems as text. Writer and
 * check take the filter flags and the member header size from the same functions and cut the
 * password to the same length, so a member is decoded the way it was encoded.
 */
#include "StgWriter.h"

#include <algorithm>
#include <memory>

#include "crypto/qxStream.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "storage/qxsFile.h"

namespace {

TStgFileHead MakeHead(const TStgWriterOptions& options, const std::string& password)
{
    TStgFileHead head;
    head.Header.SetSignature(kStgSignature);
    head.Header.SetVersion(options.Version);
    head.Header.SetFlags(options.Flags);
    // The password check block is stored only under sfPassword; without it the file cannot tell a
    // wrong password from the right one.
    if (options.Flags & sfPassword)
        head.Header.SetPasswordCheck(MakePasswordCheck(password, kStgPasswordMax).block);
    head.Header.SetMemberHeaderSize(MemberHeaderSizeFor(MemberFilterFlags(options.Flags)));
    // Extra data is taken only when the header says it has some; otherwise the option is ignored.
    if (head.Header.HasExtraData())
        head.Extra = options.ExtraData;
    return head;
}

// Writes the member at offset and gives its directory entry.
TStatus WriteMember(TStream& file, int32_t offset, const std::string& password, uint32_t filterFlags,
                    const TStgWriterMember& member, TStgDirEntry& entry)
{
    // The member header is written whole, so that its two bytes nobody reads are zeros.
    const std::vector<uint8_t> zeros(static_cast<size_t>(MemberHeaderSizeFor(filterFlags)), 0);
    // The zeros go in first, and the piped file then writes from the same offset over them.
    YB_TRY(file.SetPosition(offset));
    YB_TRY(file.WriteBuffer(zeros.data(), static_cast<int32_t>(zeros.size())));
    TPipedFile piped(nullptr, password, filterFlags, std::make_unique<TConnectedStream>(file, offset));
    YB_TRY(piped.OpenWrite());
    YB_TRY(piped.WriteData(member.Data.data(), static_cast<int32_t>(member.Data.size())));
    YB_TRY(piped.Close());
    // The entry is filled after Close has succeeded, so the stored size is that of the finished
    // member.
    entry.SetName(member.Name);
    entry.SetID(member.ID);
    entry.SetOffset(offset);
    entry.SetStoredSize(piped.StoredSize());
    entry.SetAttributes(member.Attributes);
    return TStatus::Success();
}

// The header and the directory of the storage file open in file.
TStatus ReadHeadAndDirectory(TFileStream& file, TStgFileHead& head, TStgDirectory& directory)
{
    const TResult<bool> read = ReadStgFileHead(file, head);
    // Two outcomes are kept apart: a failed read passes its own error on, while a false value
    // means the file is not a storage file.
    YB_TRY(read);
    if (!*read)
        return Raise(Format("\"%s\" is not a storage file", file.Path().c_str()));
    return ReadStgDirectory(file, head, directory);
}

}  // namespace

// Gives the reason a name cannot be stored, or an empty string when it can.
std::string MemberNameRefusal(const std::string& name)
{
    if (name.empty())
        return "a member's name cannot be empty";
    // The size counts bytes, so in a code page with multi-byte characters fewer characters fit.
    if (name.size() > static_cast<size_t>(kStgNameMax))
        return Format("the name is %d characters long; a storage file's directory holds names of at most %d",
                      static_cast<int>(name.size()), kStgNameMax);
    return std::string();
}

TStatus WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                         const std::vector<TStgWriterMember>& members)
{
    // Every name is checked before the file is opened with Create, so a refused name leaves a file
    // already at path as it was.
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string refusal = MemberNameRefusal(members[i].Name);
        if (!refusal.empty())
            return Raise(Format("Cannot write \"%s\": member %d \"%s\": %s", path.c_str(), static_cast<int>(i + 1),
                                members[i].Name.c_str(), refusal.c_str()));
    }
    // CheckStorageFile cuts its key the same way; a longer password must give the same key in both
    // places.
    const std::string password = options.Password.substr(0, kStgPasswordMax);
    TStgFileHead head = MakeHead(options, password);
    const uint32_t filterFlags = MemberFilterFlags(options.Flags);
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::Create, TFileShare::Exclusive));
    // This first head takes up its room so that the members can follow it; its member area size is
    // not known yet.
    YB_TRY(WriteStgFileHead(file, head));
    // Kept in 64 bits so that passing INT32_MAX can be seen before the offset is narrowed for the
    // entry.
    int64_t position = head.HeaderSize();
    TStgDirectory directory;
    for (const TStgWriterMember& member : members) {
        if (position > INT32_MAX)
            return Raise("A storage file holds at most 2 GB of members");
        TStgDirEntry entry;
        YB_TRY(WriteMember(file, static_cast<int32_t>(position), password, filterFlags, member, entry));
        // With a head of 100 bytes, a member header of 20 and 50 stored bytes, the next member
        // starts at 170 and the area so far is 70.
        position += head.Header.MemberHeaderSize() + int64_t(entry.StoredSize());
        directory.push_back(TStgDirItem{entry.Name(), entry});
    }
    // Must be set before the directory is written, and the head is written again after it to store
    // the size.
    head.Header.SetMemberAreaSize(static_cast<int32_t>(position - head.HeaderSize()));
    YB_TRY(WriteStgDirectory(file, head, directory));
    return WriteStgFileHead(file, head);
}

// The result is true when a member was marked and false when no live member has the name; in that
// case nothing is written.
TResult<bool> MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenReadWrite, TFileShare::Exclusive));
    TStgFileHead head;
    TStgDirectory directory;
    YB_TRY(ReadHeadAndDirectory(file, head, directory));
    for (size_t i = 0; i < directory.size(); ++i) {
        TStgDirEntry entry = directory[i].Entry;
        // Entries already deleted are passed over, so a live member that shares its name with a
        // deleted one is still found.
        if ((entry.Attributes() & saDeleted) || !SameText(directory[i].Name, name))
            continue;
        entry.SetAttributes(static_cast<uint16_t>(entry.Attributes() | saDeleted));
        // The index i is the entry's place in the file's directory, so the loop must keep the
        // order in which the directory was read.
        YB_TRY(WriteStgDirEntry(file, head, static_cast<int32_t>(i), entry));
        if (requestCompaction) {
            // The request goes in after the entry: if this write fails, the member is still marked
            // deleted.
            head.Header.SetFlags(static_cast<uint16_t>(head.Header.Flags() | sfCompact));
            YB_TRY(WriteStgFileHead(file, head));
        }
        return true;
    }
    return false;
}

// Takes no password, because the head and the directory are read without decoding a member.
TStatus ReadStorageListing(const std::string& path, TStgListing& listing)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    return ReadHeadAndDirectory(file, listing.Head, listing.Directory);
}

// One line for the head, then one for each entry in directory order, deleted ones included.
std::vector<std::string> ListingLines(const TStgListing& listing)
{
    const TStgHeader& header = listing.Head.Header;
    std::vector<std::string> lines;
    lines.push_back(Format("version 0x%04X, flags 0x%04X, signature 0x%04X, extra data %d bytes, "
                           "member area %d bytes, member header %d bytes, %d entries",
                           header.Version(), header.Flags(), header.Signature(),
                           static_cast<int>(listing.Head.Extra.size()), header.MemberAreaSize(),
                           header.MemberHeaderSize(), static_cast<int>(listing.Directory.size())));
    for (const TStgDirItem& item : listing.Directory) {
        const TStgDirEntry& entry = item.Entry;
        lines.push_back(Format("%-24s id %d  offset %d  stored %d  attributes 0x%04X%s", item.Name.c_str(),
                               entry.ID(), entry.Offset(), entry.StoredSize(), entry.Attributes(),
                               (entry.Attributes() & saDeleted) ? "  deleted" : ""));
    }
    return lines;
}

namespace {

std::string Number(int64_t value)
{
    return std::to_string(value);
}

// The member's bytes decoded through the file's filters, as the reader extracts them.
TStatus DecodeMember(TFileStream& file, int32_t offset, const std::string& key, uint32_t filterFlags,
                     int32_t storedSize, std::string& problem)
{
    TPipedFile member(nullptr, key, filterFlags, std::make_unique<TConnectedStream>(file, offset));
    TCountingStream sink;
    if (!member.OpenRead() || !member.ExtractTo(sink)) {
        // A member that does not decode is what the check reports, not a failure of it.
        problem = "its member does not decode: " + TakeError().Message;
        return TStatus::Success();
    }
    // The size recorded with the member must agree with its directory entry, even when the member
    // decodes.
    if (member.StoredSize() != storedSize)
        problem = "its member's header gives " + Number(member.StoredSize()) + " stored bytes, the entry " +
                  Number(storedSize);
    return member.Close();
}

}  // namespace

// What is wrong with the file goes into check.problems and the status is still success; a failed
// status means the check itself could not be carried out. It returns early where the later steps
// would have no sound position to read from.
TStatus CheckStorageFile(const std::string& path, const std::optional<std::string>& password, TStgCheck& check)
{
    check = TStgCheck();
    std::vector<std::string>& problems = check.problems;
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    const TResult<int64_t> measured = file.Size();
    YB_TRY(measured);
    const int64_t size = *measured;
    TStgFileHead head;
    const TResult<bool> read = ReadStgFileHead(file, head);
    YB_TRY(read);
    const TStgHeader& header = head.Header;
    if (!*read) {
        // The size tells which part is missing: below kStgHeaderSize the header itself, otherwise
        // the extra data after it.
        problems.push_back("the file (" + Number(size) + " bytes) is too short for its header" +
                           (size >= kStgHeaderSize ? " and the extra data of its version" : ""));
        return TStatus::Success();
    }
    if (!header.SignatureValid()) {
        problems.push_back(Format("version 0x%04X needs the signature 0x%04X, and the file has 0x%04X", header.Version(),
                                  kStgSignature, header.Signature()));
        return TStatus::Success();
    }
    const uint32_t filterFlags = MemberFilterFlags(header.Flags());
    const int32_t memberHeaderSize = MemberHeaderSizeFor(filterFlags);
    // Only reported: the checks below go on with the size the flags give, since the filters depend
    // on those flags.
    if (header.MemberHeaderSize() != memberHeaderSize)
        problems.push_back(Format("the header gives members a header of %d bytes; its flags 0x%04X make it %d",
                                  header.MemberHeaderSize(), header.Flags(), memberHeaderSize));
    const int64_t areaStart = head.HeaderSize();
    const int64_t areaEnd = areaStart + header.MemberAreaSize();
    // The 4 bytes of the entry count must fit after the area: in a file of 1000 bytes it may end
    // at 996 at the latest.
    if (header.MemberAreaSize() < 0 || areaEnd > size - 4) {
        problems.push_back("the member area of " + Number(header.MemberAreaSize()) + " bytes puts the directory at " +
                           Number(areaEnd) + ", where the file (" + Number(size) + " bytes) holds none");
        return TStatus::Success();
    }
    uint8_t countBytes[4];
    YB_TRY(file.SetPosition(areaEnd));
    YB_TRY(file.ReadBuffer(countBytes, 4));
    TXORScrambler().Unscramble(countBytes, 4);
    // The count is little-endian, lowest byte first, and can be read only after unscrambling.
    const int32_t count = static_cast<int32_t>(uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 |
                                               uint32_t(countBytes[2]) << 16 | uint32_t(countBytes[3]) << 24);
    // A negative count is taken as 0 here, so that the end does not move back before the
    // directory; the product is formed in 64 bits.
    const int64_t entriesEnd = areaEnd + 4 + int64_t(std::max(count, 0)) * kStgDirEntrySize;
    if (count < 0)
        problems.push_back("the directory counts " + Number(count) + " entries");
    // The division gives the whole entries that are really there; a partial last one is not
    // counted.
    if (entriesEnd > size)
        problems.push_back("the directory is cut short: it counts " + Number(count) + " entries, and the file ends after " +
                           Number((size - areaEnd - 4) / kStgDirEntrySize));
    else if (entriesEnd < size)
        problems.push_back(Number(size - entriesEnd) + " bytes follow the directory");
    TStgDirectory directory;
    YB_TRY(ReadStgDirectory(file, head, directory));

    // The key of the Blowfish filter: a password the file's check takes, else the one given.
    const std::string key = password.value_or(std::string()).substr(0, kStgPasswordMax);
    // Without sfPassword there is nothing to test a given password against, so it is taken as the
    // key, and a wrong one can show only when members are decoded.
    bool keyKnown = password.has_value();
    if (header.Flags() & sfPassword) {
        // This runs even when no password was given: the empty key is then tried, and its failure
        // is not reported as a problem.
        keyKnown = PasswordMatchesCheckBlock(header.PasswordCheck(), kStgPasswordMax, kStgPasswordMax, key);
        if (!keyKnown && password)
            problems.push_back("the given password does not pass the file's password check");
    }
    // Only the Blowfish filter needs the key, so members of a file without it are decoded whether
    // or not the password is known.
    check.keyUnknown = (header.Flags() & sfBlowFish) && !keyKnown;

    for (size_t i = 0; i < directory.size(); ++i) {
        const TStgDirEntry& entry = directory[i].Entry;
        const std::string what = "entry " + Number(int64_t(i) + 1) + " (\"" + directory[i].Name + "\"): ";
        // The first byte of an entry is its name's length, read raw here to show a value beyond
        // what the entry can hold.
        if (entry.Bytes()[0] > kStgNameMax)
            problems.push_back(what + "its name's length is " + Number(entry.Bytes()[0]) + "; the entry holds at most " +
                               Number(kStgNameMax) + " characters");
        // The reader never reads a deleted member; compaction drops it unread.
        if (entry.Attributes() & saDeleted)
            continue;
        // Widened to 64 bits so that the sum below cannot overflow on damaged values.
        const int64_t offset = entry.Offset(), stored = entry.StoredSize();
        // With an area from 100 to 200, a member header of 20 and 70 stored bytes, offset 110 ends
        // exactly at 200 and passes, while 111 is reported.
        if (stored < 0 || offset < areaStart || offset + memberHeaderSize + stored > areaEnd) {
            problems.push_back(what + "its member (at " + Number(offset) + ", " + Number(stored) +
                               " stored bytes after a header of " + Number(memberHeaderSize) +
                               ") lies outside the member area (" + Number(areaStart) + " to " + Number(areaEnd) + ")");
            continue;
        }
        // The checks above need no key and have been made by now; only the decoding is left out.
        if (check.keyUnknown)
            continue;
        std::string problem;
        // A member that does not decode sets problem and the loop goes on to the next entry; a
        // failed status ends the whole check.
        YB_TRY(DecodeMember(file, entry.Offset(), key, filterFlags, entry.StoredSize(), problem));
        if (!problem.empty())
            problems.push_back(what + problem);
    }
    return TStatus::Success();
}
