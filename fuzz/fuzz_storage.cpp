// Storage files from the network: check any bytes as the writer tool does, open them as a
// storage file (compaction included) and extract every member. The first input byte picks the password and the header flags
// the run forces, so that every filter chain sees hostile members.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "StgWriter.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "storage/qxsFile.h"

namespace {

std::string FuzzFolder()
{
    static const std::string folder = [] {
        const std::string path = SystemTempFolder() + "fuzz_storage." + std::to_string(getpid());
        CreateFolder(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Force the filter flags of the control byte into the header, when there is one.
    if (bytes.size() >= 172)
        bytes[170] = static_cast<char>((bytes[170] & ~0x0E) | (control & 0x0E));
    const std::string path = FuzzFolder() + "/input.stg";
    if (!WriteFileText(path, bytes))
        __builtin_trap();  // the fuzzer's own folder must take the input
    {
        // The writer tool's check reads the same bytes without writing: it judges any of
        // them, and only the file system can fail it.
        TStgCheck check;
        if (!CheckStorageFile(path, (control & 0x80) ? std::optional<std::string>("fuzz") : std::nullopt, check))
            __builtin_trap();
    }
    {
        TqxFileStg storage;
        // Whatever the bytes, opening gives a result code: only the file system can fail it.
        const TResult<TStgResult> result = storage.Open(path, (control & 0x80) ? "fuzz" : "");
        if (!result)
            __builtin_trap();
        if (*result == stgOK) {
            for (const TStgDirItem& item : storage.Directory()) {
                // A decompression bomb stops at 16 MB, as at a full disk.
                TCountingStream sink(int64_t(16) << 20);
                storage.ExtractMemberTo(item.Entry.ID(), sink);
            }
        } else if (storage.IsOpen()) {
            __builtin_trap();  // a failed open must leave nothing open
        }
    }
    RemoveFile(path);
    return 0;
}
