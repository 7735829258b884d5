// Storage files: a container of named members, each stored through a chain of filters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/FileStream.h"
#include "storage/qxsConst.h"
#include "storage/qxsMain.h"
#include "storage/qxsPipe.h"

class TqxFileStg;

// One member opened through its pipeline on a window of the storage file.
class TPipedFile {
public:
    // Adds the filters of filterFlags (mfBlowFish, mfXORScrambler, mfZip), always in this order.
    TPipedFile(TqxFileStg* owner, const std::string& password, uint32_t filterFlags,
               std::unique_ptr<TStream> memberStream);
    ~TPipedFile();
    TPipedFile(const TPipedFile&) = delete;
    TPipedFile& operator=(const TPipedFile&) = delete;

    // Both place the member stream at its start first.
    TStatus OpenRead();
    TStatus OpenWrite();
    TStatus Close();
    int32_t DataOffset() const { return pipeline_->DataOffset(); }

    // Clears the attributes of an existing target (read-only included), then overwrites it.
    TStatus ExtractToFile(const std::string& path);
    TStatus ExtractTo(TStream& target);

    // Writing: the plain bytes, in the pieces every reader unscrambles in.
    TStatus WriteData(const void* data, int32_t count);
    // The bytes the source filter stored, member header excluded.
    int32_t StoredSize() { return pipeline_->Source().GetOutSize(); }
    TPipeline& Pipeline() { return *pipeline_; }
    TqxFileStg* Owner() const { return owner_; }

private:
    TStatus OpenPipeline(uint8_t mode);
    // Closes the chain after a failed transfer; returns that failure.
    TStatus Stopped();

    std::unique_ptr<TStream> memberStream_;
    std::unique_ptr<TPipeline> pipeline_;
    uint8_t mode_ = 0;
    bool open_ = false;
    TqxFileStg* owner_;
};

// An open storage file: header and directory in memory, the file held exclusively.
class TqxFileStg {
public:
    TqxFileStg() = default;
    ~TqxFileStg();
    TqxFileStg(const TqxFileStg&) = delete;
    TqxFileStg& operator=(const TqxFileStg&) = delete;

    // The value is stgOK, stgWrongPassword, stgBadHeader or stgAlreadyOpen: what the file
    // holds. A file that cannot be opened for exclusive reading and writing fails the step
    // with an OS error, as do file errors while compacting.
    TResult<TStgResult> Open(const std::string& fileName, const std::string& password);
    // Stamps the modification time once this object has rewritten the file.
    TStgResult Close();

    // The first entry with that ID, or -1.
    int32_t FindById(int32_t id) const;
    // stgOK, stgExtractFailed or stgIDNotFound; every error on the way is stgExtractFailed,
    // and the thread's error then tells it (a damaged member with zlib's message, say).
    TStgResult ExtractMember(int32_t id, const std::string& targetPath);
    TStgResult ExtractMemberTo(int32_t id, TStream& target);
    // The member opened, owned by this object until CloseMember.
    TStatus OpenMember(uint8_t mode, int32_t memberOffset, TPipedFile*& member);
    void CloseMember(TPipedFile& member);

    bool IsOpen() const { return open_; }
    const TStgHeader& Header() const { return head_.Header; }
    int32_t HeaderSize() const { return head_.HeaderSize(); }
    const TStgDirectory& Directory() const { return directory_; }
    int32_t OpenMemberCount() const { return static_cast<int32_t>(members_.size()); }

private:
    TResult<TStgResult> ReadHeadAndDirectory();
    bool PasswordMatches() const;
    TResult<TStgResult> Compact();
    int64_t LiveMemberBytes();
    bool MembersLieInside(int64_t fileSize) const;
    TStatus WriteCompactedCopy(const std::string& path);
    TStatus ReplaceByCompactedCopy();
    template <typename TExtract>
    TStgResult ExtractWith(int32_t id, TExtract extract);

    TStgFileHead head_;
    TStgDirectory directory_;
    bool open_ = false;
    bool compacted_ = false;
    bool directoryWritten_ = false;
    std::string password_;
    std::string fileName_;
    std::string tempFileName_;
    std::vector<std::unique_ptr<TPipedFile>> members_;
    uint32_t filterFlags_ = 0;
    std::unique_ptr<TFileStream> file_;
};
