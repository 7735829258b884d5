/*
 * Opens a storage file, checks its header and password, reads its directory and extracts members
 * by ID. An extraction looks up the entry, opens a TPipedFile on the member's window of the shared
 * file stream, runs the filter chain into the target and drops the member again. TqxFileStg owns
 * both the file stream and the open members. When the header asks for it, opening also rewrites
 * the file without its deleted entries, swaps the copy in and opens that.
 */
#include "storage/qxsFile.h"

#include <algorithm>
#include <limits>

#include "crypto/qxStream.h"
#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "storage/qxsClass.h"
#include "storage/qxsZIP.h"

// --- TPipedFile ---

TPipedFile::TPipedFile(TqxFileStg* owner, const std::string& password, uint32_t filterFlags,
                       std::unique_ptr<TStream> memberStream)
    : memberStream_(std::move(memberStream)), owner_(owner)
{
    // Reading and writing both build their chain here, so one order serves both; another order
    // would make existing members unreadable.
    pipeline_ = std::make_unique<TPipeline>(*memberStream_);
    if (filterFlags & mfBlowFish)
        pipeline_->AddPasswordFilter(TBlowFishFilter::Create, password);
    if (filterFlags & mfXORScrambler)
        pipeline_->AddFilter(TXORScramblerFilter::Create);
    if (filterFlags & mfZip)
        pipeline_->AddFilter(TZipFilter::Create);
}

TPipedFile::~TPipedFile()
{
    // The pipeline goes before the stream it stands on.
    pipeline_.reset();
}

TStatus TPipedFile::OpenPipeline(uint8_t mode)
{
    YB_TRY(memberStream_->SetPosition(0));
    mode_ = mode;
    open_ = true;
    if (!pipeline_->Open(mode))
        return Stopped();
    return TStatus::Success();
}

TStatus TPipedFile::Stopped()
{
    // Cleared first, so that a later Close leaves the chain alone instead of closing it a second
    // time.
    open_ = false;
    return pipeline_->CloseAfterFailure();
}

TStatus TPipedFile::OpenRead() { return OpenPipeline(kStgReadMode); }

TStatus TPipedFile::OpenWrite() { return OpenPipeline(kStgWriteMode); }

TStatus TPipedFile::Close()
{
    if (!open_)
        return TStatus::Success();
    open_ = false;
    return pipeline_->Close();
}

TStatus TPipedFile::ExtractToFile(const std::string& path)
{
    if (FileExists(path))
        SetArchiveAttributeOnly(path);
    TFileStream target;
    YB_TRY(target.Open(path, TFileMode::Create));
    YB_TRY(ExtractTo(target));
    // Closed explicitly so that an error on closing reaches the caller.
    return target.Close();
}

TStatus TPipedFile::ExtractTo(TStream& target)
{
    if (!pipeline_->ExtractTo(target))
        return Stopped();
    return TStatus::Success();
}

TStatus TPipedFile::WriteData(const void* data, int32_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int32_t done = 0; done < count;) {
        // 70000 bytes go out as 32764, 32764 and 4472; only the last piece of a call may have a
        // length that is no multiple of 4.
        const int32_t piece = std::min(count - done, kStgPieceSize);
        if (!pipeline_->Top().Write(bytes + done, piece))
            return Stopped();
        done += piece;
    }
    return TStatus::Success();
}

// --- TqxFileStg ---

TqxFileStg::~TqxFileStg()
{
    Close();
}

TResult<TStgResult> TqxFileStg::Open(const std::string& fileName, const std::string& password)
{
    if (open_)
        return stgAlreadyOpen;
    // Longer passwords are cut to 16 characters, for the check and for the member filters alike.
    password_ = password.substr(0, kStgPasswordMax);
    fileName_ = fileName;
    auto file = std::make_unique<TFileStream>();
    YB_TRY(file->Open(fileName, TFileMode::OpenReadWrite, TFileShare::Exclusive));
    file_ = std::move(file);
    open_ = true;
    TResult<TStgResult> read = ReadHeadAndDirectory();
    YB_TRY(read);
    if (*read == stgOK && (Header().Flags() & sfPassword) && !PasswordMatches())
        *read = stgWrongPassword;
    if (*read != stgOK) {
        Close();
        return read;
    }
    // compacted_ keeps the Open that Compact ends with from compacting a second time.
    if ((Header().Flags() & sfCompact) && !compacted_)
        return Compact();
    return stgOK;
}

TResult<TStgResult> TqxFileStg::ReadHeadAndDirectory()
{
    const TResult<bool> read = ReadStgFileHead(*file_, head_);
    YB_TRY(read);
    if (!*read || !Header().SignatureValid())
        return stgBadHeader;
    filterFlags_ = MemberFilterFlags(Header().Flags());
    TStgDirectory directory;
    YB_TRY(ReadStgDirectory(*file_, head_, directory));
    directory_ = std::move(directory);
    return stgOK;
}

bool TqxFileStg::PasswordMatches() const
{
    return PasswordMatchesCheckBlock(Header().PasswordCheck(), kStgPasswordMax, kStgPasswordMax, password_);
}

// May be called again when nothing is open. The directory stays in memory, so FindById still finds
// entries afterwards, while OpenMember refuses.
TStgResult TqxFileStg::Close()
{
    // Members work on *file_, so they are destroyed before it.
    members_.clear();
    file_.reset();
    head_.Extra.clear();
    const bool wasOpen = open_;
    open_ = false;
    // The date is set by name, after the exclusively held file has been released.
    if (wasOpen && directoryWritten_)
        SetFileDate(fileName_, LocalNow());
    return stgOK;
}

int32_t TqxFileStg::FindById(int32_t id) const
{
    const auto found = std::find_if(directory_.begin(), directory_.end(),
                                    [id](const TStgDirItem& item) { return item.Entry.ID() == id; });
    return found == directory_.end() ? -1 : static_cast<int32_t>(found - directory_.begin());
}

// Hands out a pointer that stays valid while members_ grows, since the vector holds only owning
// pointers. On failure the new member is destroyed and the caller's pointer is not touched.
TStatus TqxFileStg::OpenMember(uint8_t mode, int32_t memberOffset, TPipedFile*& member)
{
    if (!file_)
        return Raise(TErrorKind::StreamError, "The storage file is not open");
    auto piped = std::make_unique<TPipedFile>(this, password_, filterFlags_,
                                              std::make_unique<TConnectedStream>(*file_, memberOffset));
    head_.Header.SetMemberHeaderSize(piped->DataOffset());
    YB_TRY(mode == kStgReadMode ? piped->OpenRead() : piped->OpenWrite());
    members_.push_back(std::move(piped));
    member = members_.back().get();
    return TStatus::Success();
}

// Destroys the member, so the caller's reference is dead afterwards; one that is not in members_
// is ignored.
void TqxFileStg::CloseMember(TPipedFile& member)
{
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [&member](const std::unique_ptr<TPipedFile>& m) { return m.get() == &member; });
    if (found != members_.end())
        members_.erase(found);
}

template <typename TExtract>
TStgResult TqxFileStg::ExtractWith(int32_t id, TExtract extract)
{
    const int32_t index = FindById(id);
    if (index < 0)
        return stgIDNotFound;
    TPipedFile* member = nullptr;
    TStgResult result = stgOK;
    if (!OpenMember(kStgReadMode, directory_[static_cast<size_t>(index)].Entry.Offset(), member) ||
        !extract(*member)) {
        // Damaged members and unwritable targets: the thread's error keeps why, for the caller.
        result = stgExtractFailed;
    }
    // Still null when the opening failed, as OpenMember sets it last.
    if (member)
        CloseMember(*member);
    return result;
}

TStgResult TqxFileStg::ExtractMember(int32_t id, const std::string& targetPath)
{
    return ExtractWith(id, [&targetPath](TPipedFile& member) { return member.ExtractToFile(targetPath); });
}

TStgResult TqxFileStg::ExtractMemberTo(int32_t id, TStream& target)
{
    return ExtractWith(id, [&target](TPipedFile& member) { return member.ExtractTo(target); });
}

// --- Compaction ---

// Drops the deleted entries and sums the bytes of the others, member headers included.
int64_t TqxFileStg::LiveMemberBytes()
{
    directory_.erase(std::remove_if(directory_.begin(), directory_.end(),
                                    [](const TStgDirItem& item) { return (item.Entry.Attributes() & saDeleted) != 0; }),
                     directory_.end());
    // Summed in 64 bits, as the sizes come from the file. Stored sizes of 1000 and 500 with member
    // headers of 50 bytes give 1600.
    int64_t sum = 0;
    for (const TStgDirItem& item : directory_)
        sum += int64_t(item.Entry.StoredSize()) + Header().MemberHeaderSize();
    return sum;
}

// The numbers come from the file: a member outside it cannot be copied, and the file is
// then left as it is.
bool TqxFileStg::MembersLieInside(int64_t fileSize) const
{
    const int64_t memberHeaderSize = Header().MemberHeaderSize();
    if (memberHeaderSize < 0)
        return false;
    // In a file of 5000 bytes, offset 4000 with 900 stored bytes and a member header of 50 ends at
    // 4950 and passes; 1000 stored bytes would end at 5050 and fail.
    return std::all_of(directory_.begin(), directory_.end(), [&](const TStgDirItem& item) {
        const int64_t offset = item.Entry.Offset();
        const int64_t size = item.Entry.StoredSize();
        return offset >= 0 && size >= 0 && offset + size + memberHeaderSize <= fileSize;
    });
}

// Packs the members one behind the other in directory order. head_ must already hold the new
// member area size, since the directory's place is worked out from it.
TStatus TqxFileStg::WriteCompactedCopy(const std::string& path)
{
    TFileStream target;
    YB_TRY(target.Open(path, TFileMode::Create, TFileShare::Exclusive));
    YB_TRY(WriteStgFileHead(target, head_));
    YB_TRY(target.SetPosition(head_.HeaderSize()));
    for (TStgDirItem& item : directory_) {
        const TResult<int64_t> position = target.Position();
        YB_TRY(position);
        YB_TRY(CopyStreamRange(*file_, target, item.Entry.Offset(), -1,
                               int64_t(item.Entry.StoredSize()) + Header().MemberHeaderSize()));
        // Changed only after the copying, which needs the old offset to find the member in *file_.
        item.Entry.SetOffset(static_cast<int32_t>(*position));
    }
    YB_TRY(WriteStgDirectory(target, head_, directory_));
    YB_TRY(target.Close());
    directoryWritten_ = true;
    return TStatus::Success();
}

// The old file goes only once the copy is complete; should the rename fail, the copy keeps
// the members and the error names it.
TStatus TqxFileStg::ReplaceByCompactedCopy()
{
    // If the old file cannot be removed it remains the storage file, and the copy is deleted.
    if (!RemoveFile(fileName_)) {
        RemoveFile(tempFileName_);
        return Raise(TErrorKind::OSError, Format("Cannot replace the storage file \"%s\"", fileName_.c_str()), 0);
    }
    if (!RenameFile(tempFileName_, fileName_))
        return Raise(TErrorKind::OSError,
                     Format("Cannot rename \"%s\" to \"%s\"", tempFileName_.c_str(), fileName_.c_str()), 0);
    return TStatus::Success();
}

TResult<TStgResult> TqxFileStg::Compact()
{
    const int64_t sum = LiveMemberBytes();
    // Equal sizes mean there is no space to win back, so the file stays as it is; entries marked
    // deleted are gone from memory only.
    if (sum == Header().MemberAreaSize())
        return stgOK;
    directory_.erase(std::remove_if(directory_.begin(), directory_.end(),
                                    [](const TStgDirItem& item) { return item.Name.empty(); }),
                     directory_.end());
    // The sum counts entries without a name that are not copied, so it is checked on its own.
    bool copyable = sum >= 0 && sum <= std::numeric_limits<int32_t>::max();
    if (copyable) {
        const TResult<int64_t> fileSize = file_->Size();
        YB_TRY(fileSize);
        copyable = MembersLieInside(*fileSize);
    }
    if (!copyable) {
        Close();
        return stgBadHeader;
    }
    // WriteStgDirectory places the directory by this size, and the next reading looks for it
    // there.
    head_.Header.SetMemberAreaSize(static_cast<int32_t>(sum));
    // The copy is made in the storage file's own folder, so that the rename need not cross
    // volumes.
    const std::string folder = FolderPart(fileName_);
    // ".\." is the current folder in a form the temporary namer accepts.
    YB_TRY(UniqueTempName(folder.empty() ? ".\\." : folder, ".tmp", tempFileName_));
    if (!WriteCompactedCopy(tempFileName_)) {
        // The directory in memory may already hold offsets of the copy.
        Close();
        RemoveFile(tempFileName_);
        return TStatus::Failure();
    }
    // Releases the exclusively held file, which the next step has to remove.
    Close();
    YB_TRY(ReplaceByCompactedCopy());
    compacted_ = true;
    // The copy's header and password check are the ones just accepted: reading it afresh
    // gives stgOK.
    return Open(fileName_, password_);
}
