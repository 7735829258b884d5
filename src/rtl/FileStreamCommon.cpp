/*
 * Reads and writes whole files on top of TFileStream. Both readers share one loop that hands over
 * blocks of up to 65536 bytes until a read gives 0; they differ in the access they leave to others
 * meanwhile.
 */
#include "rtl/FileStream.h"

#include <algorithm>
#include <vector>

#include "rtl/Errors.h"

namespace {

TStatus ReadBlocks(const std::string& path, TFileShare share, const std::function<void(const char*, size_t)>& take)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::OpenRead, share));
    std::vector<char> buffer(65536);
    for (;;) {
        const TResult<int32_t> n = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        YB_TRY(n);
        if (*n == 0)
            return TStatus::Success();
        take(buffer.data(), static_cast<size_t>(*n));
    }
}

}  // namespace

TStatus ReadFileBlocks(const std::string& path, const std::function<void(const char* data, size_t size)>& take)
{
    return ReadBlocks(path, TFileShare::DenyWrite, take);
}

// A failure midway leaves in bytes what was read until then.
TStatus ReadFileText(const std::string& path, std::string& bytes)
{
    bytes.clear();
    return ReadBlocks(path, TFileShare::DenyNone,
                      [&bytes](const char* data, size_t size) { bytes.append(data, size); });
}

TStatus WriteFileText(const std::string& path, const std::string& bytes)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::Create));
    size_t done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB keep the cast to int32_t in range, however long the text.
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 20));
        YB_TRY(file.WriteBuffer(bytes.data() + done, piece));
        done += static_cast<size_t>(piece);
    }
    // Closed here because the destructor has no way to report bytes that did not arrive.
    return file.Close();
}
