#include "StgWriter.h"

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
    if (options.Flags & sfPassword)
        head.Header.SetPasswordCheck(MakePasswordCheck(password, kStgPasswordMax).block);
    head.Header.SetMemberHeaderSize(MemberHeaderSizeFor(MemberFilterFlags(options.Flags)));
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
    YB_TRY(file.SetPosition(offset));
    YB_TRY(file.WriteBuffer(zeros.data(), static_cast<int32_t>(zeros.size())));
    TPipedFile piped(nullptr, password, filterFlags, std::make_unique<TConnectedStream>(file, offset));
    YB_TRY(piped.OpenWrite());
    YB_TRY(piped.WriteData(member.Data.data(), static_cast<int32_t>(member.Data.size())));
    YB_TRY(piped.Close());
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
    bool read = false;
    YB_TRY(ReadStgFileHead(file, head, read));
    if (!read)
        return Raise(Format("\"%s\" is not a storage file", file.Path().c_str()));
    return ReadStgDirectory(file, head, directory);
}

}  // namespace

TStatus WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                         const std::vector<TStgWriterMember>& members)
{
    const std::string password = options.Password.substr(0, kStgPasswordMax);
    TStgFileHead head = MakeHead(options, password);
    const uint32_t filterFlags = MemberFilterFlags(options.Flags);
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::Create, TFileShare::Exclusive));
    YB_TRY(WriteStgFileHead(file, head));
    int64_t position = head.HeaderSize();
    TStgDirectory directory;
    for (const TStgWriterMember& member : members) {
        if (position > INT32_MAX)
            return Raise("A storage file holds at most 2 GB of members");
        TStgDirEntry entry;
        YB_TRY(WriteMember(file, static_cast<int32_t>(position), password, filterFlags, member, entry));
        position += head.Header.MemberHeaderSize() + int64_t(entry.StoredSize());
        directory.push_back(TStgDirItem{entry.Name(), entry});
    }
    head.Header.SetMemberAreaSize(static_cast<int32_t>(position - head.HeaderSize()));
    YB_TRY(WriteStgDirectory(file, head, directory));
    return WriteStgFileHead(file, head);
}

TStatus MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction, bool& marked)
{
    marked = false;
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenReadWrite, TFileShare::Exclusive));
    TStgFileHead head;
    TStgDirectory directory;
    YB_TRY(ReadHeadAndDirectory(file, head, directory));
    for (size_t i = 0; i < directory.size(); ++i) {
        TStgDirEntry entry = directory[i].Entry;
        if ((entry.Attributes() & saDeleted) || !SameText(directory[i].Name, name))
            continue;
        entry.SetAttributes(static_cast<uint16_t>(entry.Attributes() | saDeleted));
        YB_TRY(WriteStgDirEntry(file, head, static_cast<int32_t>(i), entry));
        if (requestCompaction) {
            head.Header.SetFlags(static_cast<uint16_t>(head.Header.Flags() | sfCompact));
            YB_TRY(WriteStgFileHead(file, head));
        }
        marked = true;
        return TStatus::Success();
    }
    return TStatus::Success();
}

TStatus ReadStorageListing(const std::string& path, TStgListing& listing)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, TFileShare::DenyWrite));
    return ReadHeadAndDirectory(file, listing.Head, listing.Directory);
}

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
