#include "rtl/FileStream.h"

#include <algorithm>
#include <vector>

#include "rtl/Errors.h"

namespace {

void ReadBlocks(const std::string& path, TFileShare share, const std::function<void(const char*, size_t)>& take)
{
    TFileStream file(path, TFileMode::OpenRead, share);
    std::vector<char> buffer(65536);
    for (;;) {
        const int32_t n = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        if (n <= 0)
            break;
        take(buffer.data(), static_cast<size_t>(n));
    }
}

}  // namespace

void ReadFileBlocks(const std::string& path, const std::function<void(const char* data, size_t size)>& take)
{
    ReadBlocks(path, TFileShare::DenyWrite, take);
}

std::string ReadFileText(const std::string& path)
{
    std::string bytes;
    ReadBlocks(path, TFileShare::DenyNone, [&bytes](const char* data, size_t size) { bytes.append(data, size); });
    return bytes;
}

void WriteFileText(const std::string& path, const std::string& bytes)
{
    TFileStream file(path, TFileMode::Create);
    size_t done = 0;
    while (done < bytes.size()) {
        const int32_t piece = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1 << 20));
        file.WriteBuffer(bytes.data() + done, piece);
        done += static_cast<size_t>(piece);
    }
    file.Close();
}
