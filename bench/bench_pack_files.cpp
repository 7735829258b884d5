// Writes the benchmarks' product folder: about 100 MB of mixed files (the ones the
// extraction benchmark packs), for timing ybpack beside another packer on the same files.
//   bench_pack_files FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "MixedData.h"
#include "ToolErrors.h"
#include "rtl/FileStream.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_pack_files FOLDER\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder);
        size_t total = 0;
        int files = 0;
        for (uint32_t i = 0; total < kMixedTotal; ++i, ++files) {
            const TMixedFileSpec spec = MixedFileSpec(i, total);
            const std::vector<uint8_t> bytes = MixedFile(spec.size, spec.kind, i + 1);
            Check(WriteFileText(folder + "/file" + std::to_string(i) + ".bin", std::string(bytes.begin(), bytes.end())));
            total += spec.size;
        }
        std::printf("wrote %d files, %.1f MB, into %s\n", files, total / 1048576.0, folder.c_str());
        return 0;
    } catch (const EError& error) {
        std::fprintf(stderr, "bench_pack_files: %s\n", error.what());
        return 1;
    }
}
