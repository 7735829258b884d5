#include "rtl/FileStream.h"

#include <algorithm>

#include "rtl/Errors.h"

std::string ReadFileText(const std::string& path)
{
    TFileStream file(path, TFileMode::OpenRead, TFileShare::DenyNone);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const int32_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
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
