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

// Writes the member at offset and returns its directory entry.
TStgDirEntry WriteMember(TStream& file, int32_t offset, const std::string& password, uint32_t filterFlags,
                         const TStgWriterMember& member)
{
    // The member header is written whole, so that its two bytes nobody reads are zeros.
    const std::vector<uint8_t> zeros(static_cast<size_t>(MemberHeaderSizeFor(filterFlags)), 0);
    file.SetPosition(offset);
    file.WriteBuffer(zeros.data(), static_cast<int32_t>(zeros.size()));
    TPipedFile piped(nullptr, password, filterFlags, std::make_unique<TConnectedStream>(file, offset));
    piped.OpenWrite();
    piped.WriteData(member.Data.data(), static_cast<int32_t>(member.Data.size()));
    piped.Close();
    TStgDirEntry entry;
    entry.SetName(member.Name);
    entry.SetID(member.ID);
    entry.SetOffset(offset);
    entry.SetStoredSize(piped.StoredSize());
    entry.SetAttributes(member.Attributes);
    return entry;
}

}  // namespace

void WriteStorageFile(const std::string& path, const TStgWriterOptions& options,
                      const std::vector<TStgWriterMember>& members)
{
    const std::string password = options.Password.substr(0, kStgPasswordMax);
    TStgFileHead head = MakeHead(options, password);
    const uint32_t filterFlags = MemberFilterFlags(options.Flags);
    TFileStream file(path, TFileMode::Create, TFileShare::Exclusive);
    WriteStgFileHead(file, head);
    int64_t position = head.HeaderSize();
    TStgDirectory directory;
    for (const TStgWriterMember& member : members) {
        if (position > INT32_MAX)
            throw EError("A storage file holds at most 2 GB of members");
        const TStgDirEntry entry = WriteMember(file, static_cast<int32_t>(position), password, filterFlags, member);
        position += head.Header.MemberHeaderSize() + int64_t(entry.StoredSize());
        directory.push_back(TStgDirItem{entry.Name(), entry});
    }
    head.Header.SetMemberAreaSize(static_cast<int32_t>(position - head.HeaderSize()));
    WriteStgDirectory(file, head, directory);
    WriteStgFileHead(file, head);
}

bool MarkMemberDeleted(const std::string& path, const std::string& name, bool requestCompaction)
{
    TFileStream file(path, TFileMode::OpenReadWrite, TFileShare::Exclusive);
    TStgFileHead head;
    if (!ReadStgFileHead(file, head))
        throw EError(Format("\"%s\" is not a storage file", path.c_str()));
    const TStgDirectory directory = ReadStgDirectory(file, head);
    for (size_t i = 0; i < directory.size(); ++i) {
        TStgDirEntry entry = directory[i].Entry;
        if ((entry.Attributes() & saDeleted) || !SameText(directory[i].Name, name))
            continue;
        entry.SetAttributes(static_cast<uint16_t>(entry.Attributes() | saDeleted));
        WriteStgDirEntry(file, head, static_cast<int32_t>(i), entry);
        if (requestCompaction) {
            head.Header.SetFlags(static_cast<uint16_t>(head.Header.Flags() | sfCompact));
            WriteStgFileHead(file, head);
        }
        return true;
    }
    return false;
}

TStgListing ReadStorageListing(const std::string& path)
{
    TFileStream file(path, TFileMode::OpenRead, TFileShare::DenyWrite);
    TStgListing listing;
    if (!ReadStgFileHead(file, listing.Head))
        throw EError(Format("\"%s\" is not a storage file", path.c_str()));
    listing.Directory = ReadStgDirectory(file, listing.Head);
    return listing;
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
