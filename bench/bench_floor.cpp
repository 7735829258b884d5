// The floor of an install: a bare program that writes the same files as a setup program,
// from one uncompressed blob, with nothing but CreateDirectoryW, CreateFileW, ReadFile and
// WriteFile. The benchmarks measure an install beside it, from process start to exit.
//   bench_floor LISTING BLOB TARGET
// LISTING holds one line per file, "SIZE<TAB>RELATIVE\PATH" in UTF-8, in the order of their
// bytes in BLOB; the files are written below the folder TARGET, their folders made on the way.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

[[noreturn]] void Fail(const char* what, const std::wstring& path)
{
    std::fprintf(stderr, "%s %ls failed: %lu\n", what, path.c_str(), GetLastError());
    std::exit(1);
}

// Makes the folders of path below target that this run has not made yet.
void MakeFoldersOf(const std::wstring& path, std::set<std::wstring>& made)
{
    for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
        const std::wstring folder = path.substr(0, slash);
        if (folder.size() <= 3 || !made.insert(folder).second)
            continue;
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            Fail("CreateDirectoryW", folder);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_floor LISTING BLOB TARGET\n");
        return 2;
    }
    std::ifstream listing(argv[1]);
    const std::wstring blobPath = Wide(argv[2]);
    HANDLE blob = CreateFileW(blobPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (blob == INVALID_HANDLE_VALUE)
        Fail("CreateFileW", blobPath);
    const std::wstring target = Wide(argv[3]);
    std::set<std::wstring> made;
    MakeFoldersOf(target + L"\\", made);
    std::vector<char> buffer(1 << 20);
    std::string line;
    size_t files = 0;
    while (std::getline(listing, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        unsigned long long left = std::stoull(line.substr(0, tab));
        const std::wstring path = target + L"\\" + Wide(line.substr(tab + 1));
        MakeFoldersOf(path, made);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            Fail("CreateFileW", path);
        while (left > 0) {
            const DWORD piece = static_cast<DWORD>(left < buffer.size() ? left : buffer.size());
            DWORD read = 0, written = 0;
            if (!ReadFile(blob, buffer.data(), piece, &read, nullptr) || read != piece)
                Fail("ReadFile", blobPath);
            if (!WriteFile(file, buffer.data(), piece, &written, nullptr) || written != piece)
                Fail("WriteFile", path);
            left -= piece;
        }
        CloseHandle(file);
        ++files;
    }
    CloseHandle(blob);
    std::printf("floor: %zu files written\n", files);
    return 0;
}
