// The package header: option flags, password check block, file table and setup extension.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"

// One file of the package.
struct TFileInfo {
    std::string Name;  // relative to its target folder; may hold subfolders
    bool Compressed = false;
    int32_t ExtractedSize = 0;
    int32_t CipherSize = 0;  // length before encryption; 0 without a password
    int32_t StoredSize = 0;  // bytes in the data area
    int32_t FolderIndex = -1;

    TStatus Load(TStream& stream);
    TStatus Save(TStream& stream) const;
};

constexpr int kCheckBlockSize = 128;

class TYBHeader {
public:
    explicit TYBHeader(TTextDecoder decoder = nullptr) : decoder_(decoder) {}
    TYBHeader(const TYBHeader&) = delete;
    TYBHeader& operator=(const TYBHeader&) = delete;
    virtual ~TYBHeader() = default;

    virtual TStatus SaveExtension(TStream& stream) { return TStatus::Success(); }
    virtual TStatus LoadExtension(TStream& stream) { return TStatus::Success(); }
    virtual void ClearFiles() { Files.clear(); }

    // Reads the base header, the file table and the extension, leaving the stream at the
    // message table. False when anything on the way was malformed or missing.
    bool LoadFromStream(TStream& stream);
    // The same, failing with the stream's error.
    TStatus ReadTables(TStream& stream);
    // Writes the base header and the file table (the package builder's half).
    TStatus SaveBase(TStream& stream) const;

    uint16_t Flags = 0;
    int16_t FileCount = 0;
    int16_t CheckLength = 0;
    uint8_t CheckBlock[kCheckBlockSize] = {};
    std::vector<std::unique_ptr<TFileInfo>> Files;

protected:
    // Every text of the package enters the program here.
    TStatus ReadText(TStream& stream, std::string& text) const;
    std::string Decoded(std::string bytes) const { return decoder_ ? decoder_(bytes) : bytes; }

private:
    TTextDecoder decoder_;
};

// Expands the path macros of target folders as they are read; a failure fails the load.
using TPathExpander = std::function<TStatus(const std::string& text, std::string& expanded)>;

class TYBHeaderSL : public TYBHeader {
public:
    explicit TYBHeaderSL(TPathExpander expander = nullptr, TTextDecoder decoder = nullptr)
        : TYBHeader(decoder), expander_(std::move(expander))
    {
    }

    TStatus SaveExtension(TStream& stream) override;
    TStatus LoadExtension(TStream& stream) override;
    void ClearFiles() override;

    int16_t TempFolderIndex = -1;
    int16_t SetupInfIndex = -1;
    std::string DefaultFolder;
    std::string RunCommand;
    std::string RunParams;
    int32_t TargetFolderCount = 0;
    TStringList TargetFolders;
    int32_t EarlierProductCount = 0;
    TStringList EarlierProducts;
    uint32_t FolderMask = 0;
    std::string UninstallDir;
    std::string UninstallIcon;
    std::string AfterUninstallCommand;
    std::string AfterUninstallParams;
    TStringList Components;
    TStringList ComponentInfLines;
    bool SetFileTime = false;
    double FileTime = 0;
    bool SelfCopy = false;
    std::string SelfCopyPath;
    std::string SelfCopyRegKey;

private:
    // count texts into list, each expanded where an expander is given.
    TStatus ReadTexts(TStream& stream, int64_t count, TStringList& list, const TPathExpander& expand = nullptr) const;
    // A count of 16 bits, then that many texts.
    TStatus ReadCountedTexts(TStream& stream, TStringList& list) const;

    TPathExpander expander_;
};

// Why the file table cannot be installed with the header's target folders: an entry whose
// folder index lies outside the list (-1 names the run's target folder). The text names the
// entry, its index and the list's size; empty when every entry has its folder.
std::string FolderIndexRefusal(const TYBHeaderSL& header);
