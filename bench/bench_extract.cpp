// Extraction speed of a package: the setup program's decoding (DecodeEntry into files)
// beside the same work done with the bare libraries (one-shot zlib inflate, whole-buffer
// Blowfish CBC, one write per file). Run under Wine, each mode in a process of its own:
//   bench_extract make PACKAGE [PASSWORD]          about 100 MB of mixed files, packed (and
//                                                  as the module PACKAGE.dll)
//   bench_extract reference PACKAGE FOLDER [PASSWORD]
//   bench_extract decode PACKAGE FOLDER [PASSWORD]
// Each extraction prints one line: mode, megabytes written, seconds, MB/s, peak memory.
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MixedData.h"
#include "ToolErrors.h"
#include "PackageWriter.h"
#include "PeResources.h"
#include "crypto/qxStream.h"
#include "rtl/FileStream.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"

namespace {

int Make(const std::string& path, const std::string& password)
{
    TPackageContent content;
    content.messages = DefaultMessages();
    content.password = password;
    // A silent run of "setup.exe PACKAGE.dll" installs into the temporary folder.
    content.header.Flags = pfSilent | pfDefaultFolder;
    content.header.DefaultFolder = "<TempDir>\\yb-bench-setup";
    size_t total = 0;
    for (uint32_t i = 0; total < kMixedTotal; ++i) {
        const TMixedFileSpec spec = MixedFileSpec(i, total);
        content.files.push_back({"file" + std::to_string(i) + ".bin", MixedFile(spec.size, spec.kind, i + 1), true, -1});
        total += spec.size;
    }
    const std::vector<uint8_t> package = BuildPackage(content);
    Check(WriteFileText(path, std::string(package.begin(), package.end())));
    // The same package as a module, for a silent run of "setup.exe PACKAGE.dll".
    const std::vector<uint8_t> module = BuildResourceModule({{"YB_STORAGE", package}});
    Check(WriteFileText(path + ".dll", std::string(module.begin(), module.end())));
    std::printf("made %s: %d files, %.1f MB of files, package %.1f MB (%.2f of the files)\n", path.c_str(),
                static_cast<int>(content.files.size()), total / 1048576.0, package.size() / 1048576.0,
                static_cast<double>(package.size()) / static_cast<double>(total));
    return 0;
}

void Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t expected)
{
    out.resize(expected);
    z_stream z = {};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(expected);
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        throw EError("reference inflate failed");
}

int Extract(const std::string& mode, const std::string& path, const std::string& folder, const std::string& password)
{
    std::string file;
    Check(ReadFileText(path, file));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    TReadOnlyMemoryStream stream(bytes, static_cast<int64_t>(file.size()));
    TYBHeaderSL header;
    if (!header.LoadFromStream(stream))
        throw EError("invalid package");
    std::string table;
    Check(ReadStreamString(stream, table));
    size_t position = static_cast<size_t>(Check(stream.Position()));
    int64_t written = 0;

    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> work, inflated;
    TEntryDecoder decoder(password);
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        const std::string target = folder + "\\" + std::to_string(i) + ".bin";
        const uint8_t* stored = bytes + position;
        position += static_cast<size_t>(entry.StoredSize);
        if (mode == "decode") {
            // As the extraction loop does: the entry decoded where it lies in the package,
            // by one decoder for every entry.
            Check(stream.SetPosition(static_cast<int64_t>(stored - bytes)));
            TStreamWindow source(stream, entry.StoredSize);
            TFileStream output;
            Check(output.Open(target, TFileMode::Create));
            Check(decoder.Decode(source, output, entry));
        } else {
            const uint8_t* data = stored;
            size_t size = static_cast<size_t>(entry.StoredSize);
            if (!password.empty()) {
                work.assign(stored, stored + entry.StoredSize);
                DecryptWithPassword(work.data(), entry.StoredSize, password);
                data = work.data();
                size = static_cast<size_t>(entry.CipherSize);
            }
            if (entry.Compressed) {
                Inflate(data, size, inflated, static_cast<size_t>(entry.ExtractedSize));
                data = inflated.data();
                size = inflated.size();
            }
            FILE* out = std::fopen(target.c_str(), "wb");
            if (!out || std::fwrite(data, 1, size, out) != size)
                throw EError("cannot write " + target);
            std::fclose(out);
        }
        written += entry.ExtractedSize;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    const double mb = static_cast<double>(written) / 1048576.0;
    std::printf("%s %.1f %.3f %.1f %.1f\n", mode.c_str(), mb, elapsed.count(), mb / elapsed.count(),
                static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make" && argc >= 3)
            return Make(argv[2], argc > 3 ? argv[3] : "");
        if ((mode == "reference" || mode == "decode") && argc >= 4)
            return Extract(mode, argv[2], argv[3], argc > 4 ? argv[4] : "");
        std::fprintf(stderr, "usage: bench_extract make PACKAGE [PASSWORD] | reference|decode PACKAGE FOLDER [PASSWORD]\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_extract: %s\n", error.what());
        return 1;
    }
}
