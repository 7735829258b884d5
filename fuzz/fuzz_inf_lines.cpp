// Setup INF lines come from a vendor's package: every line either parses or is refused, the
// parts of a line never grow beyond it, and binary data stays within its buffer's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "install/qxINFFiles.h"
#include "rtl/Errors.h"

namespace {

void CheckRegistryLine(const std::string& text)
{
    TRegistryLine line;
    if (!ParseRegistryLine(text, line))
        return;
    if (text.find('=') == std::string::npos ||
        line.KeyPath.size() + line.ValueName.size() + line.Data.size() >= text.size())
        __builtin_trap();
    // Not a number is the error the processing reports: it must come with its message.
    int32_t number = 0;
    if (line.Type == TRegistryDataType::Integer && !ParseIntegerData(line.Data, number) &&
        TakeError().Message.empty())
        __builtin_trap();
    std::vector<uint8_t> bytes;
    if (line.Type == TRegistryDataType::Binary) {
        const TStatus parsed = ParseBinaryData(line.Data, bytes);
        if (parsed.Failed()) {
            if (TakeError().Message.empty())
                __builtin_trap();
        } else if (bytes.size() > kMaxBinaryValueSize ||
                   (parsed.WasDeclined() && bytes.size() != kMaxBinaryValueSize)) {
            __builtin_trap();
        }
    }
}

void CheckLinkLine(const std::string& text)
{
    const std::string name = SectionLineName(text);
    if (name.size() > text.size())
        __builtin_trap();
    if (IsLinkNameInsideFolder(name) && (name[0] == '\\' || name.find(':') != std::string::npos))
        __builtin_trap();
    if (LinkFileName(name).compare(0, name.size(), name) != 0)
        __builtin_trap();
    TLinkLine link;
    if (ParseLinkValue(text, link) && link.Target.size() + link.Arguments.size() + link.IconPath.size() > text.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRegistryLine(text);
    CheckLinkLine(text);
    RegisterFlag(text);
    AttributeBits(text);
    return 0;
}
