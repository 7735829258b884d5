// ybpack list reads files of any origin: a module's headers and resource directory, then
// the package inside, must raise or describe, never read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PackageLister.h"
#include "ToolErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    try {
        DescribeFile(file, "pw");
    } catch (const EError&) {
    }
    return 0;
}
