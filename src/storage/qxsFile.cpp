#include "storage/qxsFile.h"

#include <algorithm>
#include <limits>

#include "crypto/qxStream.h"
#include "install/qxUtils.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "storage/qxsClass.h"
#include "storage/qxsZIP.h"

// --- TPipedFile ---

TPipedFile::TPipedFile(TqxFileStg* owner, const std::string& password, uint32_t filterFlags,
                       std::unique_ptr<TStream> memberStream)
    : memberStream_(std::move(memberStream)), owner_(owner)
{
    memberStream_->SetPosition(0);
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

void TPipedFile::OpenPipeline(uint8_t mode)
{
    mode_ = mode;
    open_ = true;
    pipeline_->Open(mode);
}

void TPipedFile::OpenRead() { OpenPipeline(kStgReadMode); }

void TPipedFile::OpenWrite() { OpenPipeline(kStgWriteMode); }

void TPipedFile::Close()
{
    if (!open_)
        return;
    open_ = false;
    pipeline_->Close();
}

void TPipedFile::ExtractToFile(const std::string& path)
{
    if (FileExists(path))
        SetArchiveAttributeOnly(path);
    TFileStream target(path, TFileMode::Create);
    ExtractTo(target);
    target.Close();
}

void TPipedFile::ExtractTo(TStream& target) { pipeline_->ExtractTo(target); }

void TPipedFile::WriteData(const void* data, int32_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int32_t done = 0; done < count;) {
        const int32_t piece = std::min(count - done, kStgPieceSize);
        pipeline_->Top().Write(bytes + done, piece);
        done += piece;
    }
}

// --- TqxFileStg ---

TqxFileStg::~TqxFileStg()
{
    Close();
}

TStgResult TqxFileStg::Open(const std::string& fileName, const std::string& password)
{
    if (open_)
        return stgAlreadyOpen;
    password_ = password.substr(0, kStgPasswordMax);
    fileName_ = fileName;
    file_ = std::make_unique<TFileStream>(fileName, TFileMode::OpenReadWrite, TFileShare::Exclusive);
    open_ = true;
    const TStgResult headResult = ReadHeadAndDirectory();
    if (headResult != stgOK) {
        Close();
        return headResult;
    }
    if ((Header().Flags() & sfPassword) && !PasswordMatches()) {
        Close();
        return stgWrongPassword;
    }
    if ((Header().Flags() & sfCompact) && !compacted_)
        return Compact();
    return stgOK;
}

TStgResult TqxFileStg::ReadHeadAndDirectory()
{
    if (!ReadStgFileHead(*file_, head_) || !Header().SignatureValid())
        return stgBadHeader;
    filterFlags_ = MemberFilterFlags(Header().Flags());
    directory_ = ReadStgDirectory(*file_, head_);
    return stgOK;
}

bool TqxFileStg::PasswordMatches() const
{
    return PasswordMatchesCheckBlock(Header().PasswordCheck(), kStgPasswordMax, kStgPasswordMax, password_);
}

TStgResult TqxFileStg::Close()
{
    members_.clear();
    file_.reset();
    head_.Extra.clear();
    const bool wasOpen = open_;
    open_ = false;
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

TPipedFile& TqxFileStg::OpenMember(uint8_t mode, int32_t memberOffset)
{
    if (!file_)
        throw EStreamError("The storage file is not open");
    auto member = std::make_unique<TPipedFile>(this, password_, filterFlags_,
                                               std::make_unique<TConnectedStream>(*file_, memberOffset));
    head_.Header.SetMemberHeaderSize(member->DataOffset());
    if (mode == kStgReadMode)
        member->OpenRead();
    else
        member->OpenWrite();
    members_.push_back(std::move(member));
    return *members_.back();
}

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
    try {
        member = &OpenMember(kStgReadMode, directory_[static_cast<size_t>(index)].Entry.Offset());
        extract(*member);
    } catch (const std::exception&) {
        // Damaged members, unwritable targets, and sizes from the file too large to hold.
        result = stgExtractFailed;
    }
    if (member)
        CloseMember(*member);
    return result;
}

TStgResult TqxFileStg::ExtractMember(int32_t id, const std::string& targetPath)
{
    return ExtractWith(id, [&targetPath](TPipedFile& member) { member.ExtractToFile(targetPath); });
}

TStgResult TqxFileStg::ExtractMemberTo(int32_t id, TStream& target)
{
    return ExtractWith(id, [&target](TPipedFile& member) { member.ExtractTo(target); });
}

// --- Compaction ---

// Drops the deleted entries and sums the bytes of the others, member headers included.
int64_t TqxFileStg::LiveMemberBytes()
{
    directory_.erase(std::remove_if(directory_.begin(), directory_.end(),
                                    [](const TStgDirItem& item) { return (item.Entry.Attributes() & saDeleted) != 0; }),
                     directory_.end());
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
    return std::all_of(directory_.begin(), directory_.end(), [&](const TStgDirItem& item) {
        const int64_t offset = item.Entry.Offset();
        const int64_t size = item.Entry.StoredSize();
        return offset >= 0 && size >= 0 && offset + size + memberHeaderSize <= fileSize;
    });
}

void TqxFileStg::WriteCompactedCopy(const std::string& path)
{
    TFileStream target(path, TFileMode::Create, TFileShare::Exclusive);
    WriteStgFileHead(target, head_);
    target.SetPosition(head_.HeaderSize());
    for (TStgDirItem& item : directory_) {
        const int64_t position = target.Position();
        CopyStreamRange(*file_, target, item.Entry.Offset(), -1,
                        int64_t(item.Entry.StoredSize()) + Header().MemberHeaderSize());
        item.Entry.SetOffset(static_cast<int32_t>(position));
    }
    WriteStgDirectory(target, head_, directory_);
    target.Close();
    directoryWritten_ = true;
}

// The old file goes only once the copy is complete; should the rename fail, the copy keeps
// the members and the error names it.
void TqxFileStg::ReplaceByCompactedCopy()
{
    if (!RemoveFile(fileName_)) {
        RemoveFile(tempFileName_);
        throw EOSError(Format("Cannot replace the storage file \"%s\"", fileName_.c_str()), 0);
    }
    if (!RenameFile(tempFileName_, fileName_))
        throw EOSError(Format("Cannot rename \"%s\" to \"%s\"", tempFileName_.c_str(), fileName_.c_str()), 0);
}

TStgResult TqxFileStg::Compact()
{
    const int64_t sum = LiveMemberBytes();
    if (sum == Header().MemberAreaSize())
        return stgOK;
    directory_.erase(std::remove_if(directory_.begin(), directory_.end(),
                                    [](const TStgDirItem& item) { return item.Name.empty(); }),
                     directory_.end());
    // The sum counts entries without a name that are not copied, so it is checked on its own.
    if (sum < 0 || sum > std::numeric_limits<int32_t>::max() || !MembersLieInside(file_->Size())) {
        Close();
        return stgBadHeader;
    }
    head_.Header.SetMemberAreaSize(static_cast<int32_t>(sum));
    const std::string folder = FolderPart(fileName_);
    // ".\." is the current folder in a form the temporary namer accepts.
    tempFileName_ = UniqueTempName(folder.empty() ? ".\\." : folder);
    try {
        WriteCompactedCopy(tempFileName_);
    } catch (...) {
        // The directory in memory may already hold offsets of the copy.
        Close();
        RemoveFile(tempFileName_);
        throw;
    }
    Close();
    ReplaceByCompactedCopy();
    compacted_ = true;
    Open(fileName_, password_);
    return stgOK;
}
