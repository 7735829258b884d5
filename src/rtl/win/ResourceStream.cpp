#include "rtl/win/ResourceStream.h"

#include <algorithm>
#include <cstring>

#include "rtl/win/OSError.h"
#include "rtl/win/WideText.h"

namespace {

// Reads of this size and more go straight into the caller's buffer; smaller ones (the
// package's header, the last bytes of an entry) are served from a piece of the file of this
// size, read at once.
constexpr int32_t kFileReadSize = 4096;

// Where the bytes at data lie in the module's file, or -1 when that cannot be told.
int64_t FileOffsetOf(HMODULE module, const void* data, DWORD size)
{
    const uintptr_t handle = reinterpret_cast<uintptr_t>(module);
    const uintptr_t base = handle & ~uintptr_t(3);
    const uintptr_t at = reinterpret_cast<uintptr_t>(data) - base;
    // A module loaded as a data file is the file mapped as it is.
    if (handle & 3)
        return static_cast<int64_t>(at);
    // One loaded as an image keeps its sections where its section table says.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<uintptr_t>(dos->e_lfanew));
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (at >= section->VirtualAddress && at + size <= uintptr_t(section->VirtualAddress) + section->SizeOfRawData)
            return static_cast<int64_t>(at - section->VirtualAddress + section->PointerToRawData);
    return -1;
}

}  // namespace

TStatus TResourceStream::Open(HMODULE module, const std::string& name, const std::string& moduleFile)
{
    YB_TRY(Locate(module, name, bytes_));
    Assign(bytes_.data, bytes_.size);
    OpenModuleFile(module, moduleFile);
    return TStatus::Success();
}

TStatus TResourceStream::Locate(HMODULE module, const std::string& name, TBytes& bytes)
{
    HRSRC info = FindResourceW(module, Wide(name), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info)
        return RaiseLastOSError("Resource " + name + " not found");
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return RaiseLastOSError("Resource " + name + " cannot be loaded");
    bytes = {data, SizeofResource(module, info)};
    return TStatus::Success();
}

// Takes the file only when its bytes at the offset are the resource's, at both ends: the name
// may lead to another file than the one the system loaded. Otherwise everything is read from
// the mapped module, as it always can be.
void TResourceStream::OpenModuleFile(HMODULE module, const std::string& moduleFile)
{
    if (bytes_.size < static_cast<DWORD>(kFileReadSize))
        return;
    const bool image = (reinterpret_cast<uintptr_t>(module) & 3) == 0;
    path_ = image ? ModuleFileName(module) : moduleFile;
    fileOffset_ = FileOffsetOf(module, bytes_.data, bytes_.size);
    if (path_.empty() || fileOffset_ < 0)
        return;
    file_.Reset(CreateFileW(Wide(path_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    const auto* bytes = static_cast<const uint8_t*>(bytes_.data);
    uint8_t sample[kFileReadSize];
    for (const DWORD at : {DWORD(0), bytes_.size - kFileReadSize}) {
        if (!file_.Valid())
            return;
        if (!ReadFileAt(at, sample, kFileReadSize) || std::memcmp(sample, bytes + at, kFileReadSize) != 0)
            file_.Reset();
    }
    if (file_.Valid())
        piece_.reset(new uint8_t[kFileReadSize]);
}

bool TResourceStream::ReadFileAt(int64_t position, void* buffer, DWORD count)
{
    OVERLAPPED where = {};
    const uint64_t offset = static_cast<uint64_t>(fileOffset_ + position);
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!ReadFile(file_.Get(), buffer, count, &done, &where))
        return false;
    if (done != count)
        SetLastError(ERROR_HANDLE_EOF);
    return done == count;
}

// Small reads too stay off the mapped module: the system maps a touched page together with
// its neighbours that the file's large reads left in its cache (half a megabyte under Wine
// here), and they would stay in the working set, some at the end of every entry.
bool TResourceStream::ReadSmall(int64_t position, void* buffer, int32_t count)
{
    if (position < pieceStart_ || position + count > pieceStart_ + pieceSize_) {
        const auto size = static_cast<int32_t>(std::min<int64_t>(kFileReadSize, bytes_.size - position));
        pieceSize_ = 0;
        if (!ReadFileAt(position, piece_.get(), static_cast<DWORD>(size)))
            return false;
        pieceStart_ = position;
        pieceSize_ = size;
    }
    std::memcpy(buffer, piece_.get() + (position - pieceStart_), static_cast<size_t>(count));
    return true;
}

TResult<int32_t> TResourceStream::Read(void* buffer, int32_t count)
{
    const TResult<int64_t> position = Position();
    YB_TRY(position);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), bytes_.size - *position));
    if (n <= 0 || !file_.Valid())
        return TReadOnlyMemoryStream::Read(buffer, count);
    if (!(n < kFileReadSize ? ReadSmall(*position, buffer, n) : ReadFileAt(*position, buffer, static_cast<DWORD>(n))))
        return RaiseLastOSError("Cannot read the package from \"" + path_ + "\"");
    YB_TRY(Seek(n, soCurrent));
    return n;
}
