/*
 * Reads and writes the package header in a fixed field order with no field tags, so each load
 * method and its save counterpart must change together. ReadTables takes the flags, check block
 * and file table, then calls the virtual LoadExtension, through which TYBHeaderSL adds the setup
 * fields. Texts pass through the decoder as they are read, but are saved just as they are held. A
 * YB_TRY step that fails ends the load, and what was read before it stays in the header.
 * FolderIndexRefusal is a separate check, to be made once a header is loaded.
 */
#include "setup/ybHeader.h"

#include "rtl/Errors.h"
#include "setup/ybTypes.h"

namespace {

// Takes any nonzero byte as true, so a stored 2 loads as true and is saved again as 1.
TStatus ReadFlag(TStream& stream, bool& flag)
{
    uint8_t value = 0;
    YB_TRY(ReadUInt8(stream, value));
    flag = value != 0;
    return TStatus::Success();
}

// Writes no count of its own; the caller must have written one just before, or a reader could not
// tell where the list ends.
TStatus WriteStrings(TStream& stream, const TStringList& list)
{
    for (const std::string& text : list)
        YB_TRY(WriteStreamString(stream, text));
    return TStatus::Success();
}

// A count of 16 bits, then that many strings (of a longer list, the first 65535).
TStatus WriteCountedStrings(TStream& stream, const TStringList& list)
{
    YB_TRY(WriteUInt16(stream, static_cast<uint16_t>(list.Count())));
    // The mask makes the same cut to 16 bits as the cast above, so the count written and the
    // strings that follow it agree.
    for (int i = 0; i < (list.Count() & 0xFFFF); ++i)
        YB_TRY(WriteStreamString(stream, list[i]));
    return TStatus::Success();
}

}  // namespace

TStatus TFileInfo::Load(TStream& stream)
{
    // The name is still undecoded here, because an entry has no decoder; TYBHeader::ReadTables
    // decodes it after this call.
    YB_TRY(ReadStreamString(stream, Name));
    YB_TRY(ReadFlag(stream, Compressed));
    YB_TRY(ReadInt32(stream, ExtractedSize));
    YB_TRY(ReadInt32(stream, CipherSize));
    YB_TRY(ReadInt32(stream, StoredSize));
    YB_TRY(ReadInt32(stream, FolderIndex));
    // Sizes come from outside: a negative one would be read as a huge allocation later.
    if (StoredSize < 0 || CipherSize < 0)
        return Raise(TErrorKind::StreamError, "Invalid file entry");
    return TStatus::Success();
}

TStatus TYBHeader::ReadText(TStream& stream, std::string& text) const
{
    YB_TRY(ReadStreamString(stream, text));
    // Decoded takes its argument by value, so the bytes can be moved out of text before the result
    // is assigned back to it. Without a decoder they return unchanged.
    text = Decoded(std::move(text));
    return TStatus::Success();
}

// Must write the fields in the order in which Load reads them.
TStatus TFileInfo::Save(TStream& stream) const
{
    YB_TRY(WriteStreamString(stream, Name));
    YB_TRY(WriteUInt8(stream, Compressed ? 1 : 0));
    YB_TRY(WriteInt32(stream, ExtractedSize));
    YB_TRY(WriteInt32(stream, CipherSize));
    YB_TRY(WriteInt32(stream, StoredSize));
    return WriteInt32(stream, FolderIndex);
}

bool TYBHeader::LoadFromStream(TStream& stream)
{
    // On failure the fields and entries read so far remain, so a header that returned false must
    // not be used as if it were empty.
    if (!ReadTables(stream)) {
        DiscardError();  // the caller reports a damaged package in its own words
        return false;
    }
    return true;
}

TStatus TYBHeader::ReadTables(TStream& stream)
{
    YB_TRY(ReadUInt16(stream, Flags));
    YB_TRY(ReadInt16(stream, CheckLength));
    // Must come before the read below, which fills the fixed CheckBlock: a length of 128 just
    // fits, 129 is refused.
    if (CheckLength < 0 || CheckLength > kCheckBlockSize)
        return Raise(TErrorKind::StreamError, "Invalid check block");
    YB_TRY(stream.ReadBuffer(CheckBlock, CheckLength));
    YB_TRY(ReadInt16(stream, FileCount));
    for (int i = 0; i < FileCount; ++i) {
        auto entry = std::make_unique<TFileInfo>();
        YB_TRY(entry->Load(stream));
        entry->Name = Decoded(std::move(entry->Name));
        // Entries are appended, so those already in Files stay in front; call ClearFiles before
        // loading a header again.
        Files.push_back(std::move(entry));
    }
    // A virtual call: the base class reads nothing more, TYBHeaderSL reads its setup fields.
    return LoadExtension(stream);
}

TStatus TYBHeader::SaveBase(TStream& stream) const
{
    YB_TRY(WriteUInt16(stream, Flags));
    YB_TRY(WriteInt16(stream, CheckLength));
    YB_TRY(stream.WriteBuffer(CheckBlock, CheckLength));
    // The count comes from Files itself, not from FileCount, which only a load sets.
    YB_TRY(WriteInt16(stream, static_cast<int16_t>(Files.size())));
    for (const auto& entry : Files)
        YB_TRY(entry->Save(stream));
    return TStatus::Success();
}

// The 64-bit count holds both the signed 32-bit and the unsigned 16-bit counts of the callers;
// zero or a negative count reads nothing. ReadText decodes first, so the expander sees decoded
// text.
TStatus TYBHeaderSL::ReadTexts(TStream& stream, int64_t count, TStringList& list, const TPathExpander& expand) const
{
    for (int64_t i = 0; i < count; ++i) {
        std::string text;
        YB_TRY(ReadText(stream, text));
        if (expand) {
            std::string expanded;
            YB_TRY(expand(text, expanded));
            text = expanded;
        }
        list.Add(text);
    }
    return TStatus::Success();
}

TStatus TYBHeaderSL::ReadCountedTexts(TStream& stream, TStringList& list) const
{
    uint16_t count = 0;
    YB_TRY(ReadUInt16(stream, count));
    return ReadTexts(stream, count, list);
}

TStatus TYBHeaderSL::LoadExtension(TStream& stream)
{
    YB_TRY(ReadInt16(stream, TempFolderIndex));
    YB_TRY(ReadInt16(stream, SetupInfIndex));
    YB_TRY(ReadText(stream, DefaultFolder));
    YB_TRY(ReadText(stream, RunCommand));
    YB_TRY(ReadText(stream, RunParams));
    YB_TRY(ReadInt32(stream, TargetFolderCount));
    // Only the target folders go through the expander; DefaultFolder and the other texts are
    // stored with their macros as they stand.
    YB_TRY(ReadTexts(stream, TargetFolderCount, TargetFolders, expander_));
    YB_TRY(ReadInt32(stream, EarlierProductCount));
    YB_TRY(ReadTexts(stream, EarlierProductCount, EarlierProducts));
    YB_TRY(ReadUInt32(stream, FolderMask));
    YB_TRY(ReadText(stream, UninstallDir));
    YB_TRY(ReadText(stream, UninstallIcon));
    YB_TRY(ReadText(stream, AfterUninstallCommand));
    YB_TRY(ReadText(stream, AfterUninstallParams));
    YB_TRY(ReadCountedTexts(stream, Components));
    YB_TRY(ReadCountedTexts(stream, ComponentInfLines));
    YB_TRY(ReadFlag(stream, SetFileTime));
    YB_TRY(ReadDouble(stream, FileTime));
    YB_TRY(ReadFlag(stream, SelfCopy));
    // The two texts are in the stream only when the flag is set. Reading them regardless would
    // take bytes that belong to whatever follows the header.
    if (SelfCopy) {
        YB_TRY(ReadText(stream, SelfCopyPath));
        YB_TRY(ReadText(stream, SelfCopyRegKey));
    }
    return TStatus::Success();
}

TStatus TYBHeaderSL::SaveExtension(TStream& stream)
{
    // The counts are refreshed from the lists first, so that a list changed since loading is not
    // written with its old count. This is why the method is not const.
    TargetFolderCount = TargetFolders.Count();
    EarlierProductCount = EarlierProducts.Count();
    YB_TRY(WriteInt16(stream, TempFolderIndex));
    YB_TRY(WriteInt16(stream, SetupInfIndex));
    YB_TRY(WriteStreamString(stream, DefaultFolder));
    YB_TRY(WriteStreamString(stream, RunCommand));
    YB_TRY(WriteStreamString(stream, RunParams));
    YB_TRY(WriteInt32(stream, TargetFolderCount));
    YB_TRY(WriteStrings(stream, TargetFolders));
    YB_TRY(WriteInt32(stream, EarlierProductCount));
    YB_TRY(WriteStrings(stream, EarlierProducts));
    YB_TRY(WriteUInt32(stream, FolderMask));
    YB_TRY(WriteStreamString(stream, UninstallDir));
    YB_TRY(WriteStreamString(stream, UninstallIcon));
    YB_TRY(WriteStreamString(stream, AfterUninstallCommand));
    YB_TRY(WriteStreamString(stream, AfterUninstallParams));
    YB_TRY(WriteCountedStrings(stream, Components));
    YB_TRY(WriteCountedStrings(stream, ComponentInfLines));
    YB_TRY(WriteUInt8(stream, SetFileTime ? 1 : 0));
    YB_TRY(WriteDouble(stream, FileTime));
    YB_TRY(WriteUInt8(stream, SelfCopy ? 1 : 0));
    if (SelfCopy) {
        YB_TRY(WriteStreamString(stream, SelfCopyPath));
        YB_TRY(WriteStreamString(stream, SelfCopyRegKey));
    }
    return TStatus::Success();
}

// Drops the component lists along with the file table; the other setup fields keep their values.
void TYBHeaderSL::ClearFiles()
{
    Components.Clear();
    ComponentInfLines.Clear();
    TYBHeader::ClearFiles();
}

std::string FolderIndexRefusal(const TYBHeaderSL& header)
{
    // Without a list every entry goes to the run's target folder.
    const int32_t count = header.TargetFolders.Count();
    // This return also keeps the range in the message below from reading "0 to -1".
    if (count == 0)
        return std::string();
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        // With 3 target folders, -1 and 0 to 2 pass while 3 or -2 is refused. Only the first entry
        // that fails is reported.
        if (entry.FolderIndex != -1 && (entry.FolderIndex < 0 || entry.FolderIndex >= count))
            return "The package's entry " + std::to_string(i) + " (\"" + entry.Name + "\") names the target folder " +
                   std::to_string(entry.FolderIndex) + ", but the package lists " + std::to_string(count) +
                   " target folders (0 to " + std::to_string(count - 1) + ").";
    }
    return std::string();
}
