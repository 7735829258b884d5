// ybpack rewrites modules of any origin: the headers, the section table and the resource
// directory must raise or give a module whose resources read back, never read outside the
// bytes, loop or run out of memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PeResources.h"
#include "ResourceWriter.h"
#include "ToolErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> package = {'p', 'a', 'c', 'k', 'a', 'g', 'e'};
    TReadOnlyMemoryStream input(data, static_cast<int64_t>(size));
    TMemoryStream output;
    try {
        TRewriteOptions options;
        options.stripSignature = true;
        TModuleRewriter rewriter(input, options);
        rewriter.Write(output, NewResources({{"YB_STORAGE", package}}));
    } catch (const EError&) {
        return 0;
    }
    // What was written is a module the reader takes, holding the package.
    TResourceSpan span;
    if (!FindRcData(output.Bytes(), "YB_STORAGE", span) || span.size != package.size() ||
        !std::equal(package.begin(), package.end(), output.Bytes().begin() + static_cast<long>(span.offset)))
        std::abort();
    return 0;
}
