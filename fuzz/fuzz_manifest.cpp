// Manifests are hand-written: any text either parses (its component description passing the
// setup's checks) or gives a line-numbered error, and whatever parses builds a package that
// reads back without a problem.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Manifest.h"
#include "PackageLister.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TManifest> manifest;
    try {
        manifest = ParseManifest(text, "fuzz.ini");
        CheckComponentDescription(*manifest);
    } catch (const EManifestError& error) {
        if (error.Line() < 0)
            __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> package = BuildPackage(manifest->content);
    if (DescribePackage(package, manifest->content.password).problems != 0)
        __builtin_trap();
    return 0;
}
