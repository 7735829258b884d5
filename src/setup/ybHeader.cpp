#include "setup/ybHeader.h"

#include "rtl/Errors.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

void TFileInfo::Load(TStream& stream)
{
    Name = ReadStreamString(stream);
    Compressed = ReadUInt8(stream) != 0;
    ExtractedSize = ReadInt32(stream);
    CipherSize = ReadInt32(stream);
    StoredSize = ReadInt32(stream);
    FolderIndex = ReadInt32(stream);
    // Sizes come from outside: a negative one would be read as a huge allocation later.
    if (StoredSize < 0 || CipherSize < 0)
        throw EStreamError("Invalid file entry");
}

void TFileInfo::Save(TStream& stream) const
{
    WriteStreamString(stream, Name);
    WriteUInt8(stream, Compressed ? 1 : 0);
    WriteInt32(stream, ExtractedSize);
    WriteInt32(stream, CipherSize);
    WriteInt32(stream, StoredSize);
    WriteInt32(stream, FolderIndex);
}

bool TYBHeader::LoadFromStream(TStream& stream)
{
    try {
        Flags = ReadUInt16(stream);
        // At once: a damaged table after the flags must be logged, never shown in a box that
        // nobody answers in a silent run.
        SilentMode = SilentSwitch || (Flags & pfSilent) != 0;
        CheckLength = ReadInt16(stream);
        if (CheckLength < 0 || CheckLength > kCheckBlockSize)
            return false;
        stream.ReadBuffer(CheckBlock, CheckLength);
        FileCount = ReadInt16(stream);
        for (int i = 0; i < FileCount; ++i) {
            auto entry = std::make_unique<TFileInfo>();
            entry->Load(stream);
            Files.push_back(std::move(entry));
        }
        LoadExtension(stream);
        return true;
    } catch (const EError&) {
        return false;
    }
}

void TYBHeader::SaveBase(TStream& stream) const
{
    WriteUInt16(stream, Flags);
    WriteInt16(stream, CheckLength);
    stream.WriteBuffer(CheckBlock, CheckLength);
    WriteInt16(stream, static_cast<int16_t>(Files.size()));
    for (const auto& entry : Files)
        entry->Save(stream);
}

namespace {

void ReadStrings(TStream& stream, int64_t count, TStringList& list, const TPathExpander& expand = nullptr)
{
    for (int64_t i = 0; i < count; ++i) {
        const std::string text = ReadStreamString(stream);
        list.Add(expand ? expand(text) : text);
    }
}

void WriteStrings(TStream& stream, const TStringList& list)
{
    for (const std::string& text : list)
        WriteStreamString(stream, text);
}

}  // namespace

void TYBHeaderSL::LoadExtension(TStream& stream)
{
    TempFolderIndex = ReadInt16(stream);
    SetupInfIndex = ReadInt16(stream);
    DefaultFolder = ReadStreamString(stream);
    RunCommand = ReadStreamString(stream);
    RunParams = ReadStreamString(stream);
    TargetFolderCount = ReadInt32(stream);
    ReadStrings(stream, TargetFolderCount, TargetFolders, expander_);
    EarlierProductCount = ReadInt32(stream);
    ReadStrings(stream, EarlierProductCount, EarlierProducts);
    FolderMask = ReadUInt32(stream);
    UninstallDir = ReadStreamString(stream);
    UninstallIcon = ReadStreamString(stream);
    AfterUninstallCommand = ReadStreamString(stream);
    AfterUninstallParams = ReadStreamString(stream);
    ReadStrings(stream, ReadUInt16(stream), Components);
    ReadStrings(stream, ReadUInt16(stream), ComponentInfLines);
    SetFileTime = ReadUInt8(stream) != 0;
    FileTime = ReadDouble(stream);
    SelfCopy = ReadUInt8(stream) != 0;
    if (SelfCopy) {
        SelfCopyPath = ReadStreamString(stream);
        SelfCopyRegKey = ReadStreamString(stream);
    }
}

void TYBHeaderSL::SaveExtension(TStream& stream)
{
    TargetFolderCount = TargetFolders.Count();
    EarlierProductCount = EarlierProducts.Count();
    WriteInt16(stream, TempFolderIndex);
    WriteInt16(stream, SetupInfIndex);
    WriteStreamString(stream, DefaultFolder);
    WriteStreamString(stream, RunCommand);
    WriteStreamString(stream, RunParams);
    WriteInt32(stream, TargetFolderCount);
    WriteStrings(stream, TargetFolders);
    WriteInt32(stream, EarlierProductCount);
    WriteStrings(stream, EarlierProducts);
    WriteUInt32(stream, FolderMask);
    WriteStreamString(stream, UninstallDir);
    WriteStreamString(stream, UninstallIcon);
    WriteStreamString(stream, AfterUninstallCommand);
    WriteStreamString(stream, AfterUninstallParams);
    WriteUInt16(stream, static_cast<uint16_t>(Components.Count()));
    for (int i = 0; i < (Components.Count() & 0xFFFF); ++i)
        WriteStreamString(stream, Components[i]);
    WriteUInt16(stream, static_cast<uint16_t>(ComponentInfLines.Count()));
    for (int i = 0; i < (ComponentInfLines.Count() & 0xFFFF); ++i)
        WriteStreamString(stream, ComponentInfLines[i]);
    WriteUInt8(stream, SetFileTime ? 1 : 0);
    WriteDouble(stream, FileTime);
    WriteUInt8(stream, SelfCopy ? 1 : 0);
    if (SelfCopy) {
        WriteStreamString(stream, SelfCopyPath);
        WriteStreamString(stream, SelfCopyRegKey);
    }
}

void TYBHeaderSL::ClearFiles()
{
    Components.Clear();
    ComponentInfLines.Clear();
    TYBHeader::ClearFiles();
}
