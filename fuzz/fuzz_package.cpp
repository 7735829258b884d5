// Packages come with the program a user downloaded: header, file table, extension, message
// table and entry data in any shape.
#include <cstddef>
#include <cstdint>

#include "rtl/Errors.h"
#include "rtl/StringList.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"

namespace {

TStatus DecodeEntries(TStream& stream, const TYBHeaderSL& header)
{
    std::string table;
    YB_TRY(ReadStreamString(stream, table));
    TStringList messages;
    messages.SetText(table);
    for (const auto& entry : header.Files) {
        const TResult<int64_t> left = BytesLeft(stream);
        YB_TRY(left);
        if (entry->StoredSize > *left)
            break;
        std::vector<uint8_t> stored(static_cast<size_t>(entry->StoredSize));
        YB_TRY(stream.ReadBuffer(stored.data(), entry->StoredSize));
        TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
        TCountingStream sink;
        YB_TRY(DecodeEntry(source, sink, (header.Flags & 1) ? "pw" : "", *entry));
    }
    return TStatus::Success();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
    TYBHeaderSL header([](const std::string& text, std::string& expanded) {
        expanded = text;
        return TStatus::Success();
    });
    if (!header.LoadFromStream(stream))
        return 0;
    // Malformed data ends in an error, which is what is asked of it.
    if (!DecodeEntries(stream, header))
        DiscardError();
    return 0;
}
