// Packages come with the program a user downloaded: header, file table, extension, message
// table and entry data in any shape.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "rtl/Errors.h"
#include "rtl/StringList.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TYBHeaderSL header([](const std::string& text) { return text; });
    if (!header.LoadFromStream(stream))
        return 0;
    try {
        TStringList messages;
        messages.SetText(ReadStreamString(stream));
        for (const auto& entry : header.Files) {
            if (entry->StoredSize > stream.Size() - stream.Position())
                break;
            std::vector<uint8_t> stored(static_cast<size_t>(entry->StoredSize));
            stream.ReadBuffer(stored.data(), entry->StoredSize);
            TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
            TCountingStream sink;
            DecodeEntry(source, sink, (header.Flags & 1) ? "pw" : "", *entry);
        }
    } catch (const EError&) {
        // Malformed data ends in an error, which is what is asked of it.
    }
    return 0;
}
