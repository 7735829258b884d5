/*
 * Takes apart the text lines of a setup INF file; results go only into return values and the
 * caller's variables. A registry line gives up its marker first, then its key path and value name,
 * then its type prefix, each step working on what the one before left. Its data stays text until
 * the integer or binary parser is called on it. A link value loses its arguments, then its icon,
 * and the rest is the target. Link names are completed and checked by two separate functions.
 */
#include "install/qxINFFiles.h"

#include "rtl/Errors.h"
#include "rtl/Text.h"

namespace {

// The icon text of a link line is taken up to this length.
constexpr size_t kMaxIconPathLength = 1024;

const struct {
    const char* text;
    TRegistryMarker marker;
} kMarkers[] = {
    {"-(uk)", TRegistryMarker::UninstallKey},
    {"-(uv)", TRegistryMarker::UninstallValue},
    {"-(dk)", TRegistryMarker::DeleteKey},
    {"-(dv)", TRegistryMarker::DeleteValue},
};

bool IsBlank(char c)
{
    // Where char is signed, the bytes of UTF-8 letters (0x80 and up) would be negative without the
    // cast and count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trim(const std::string& text)
{
    return TrimIf(text, IsBlank);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits only, in the given base; false when empty, for another character or above limit.
bool ParseDigits(const std::string& digits, unsigned base, uint64_t limit, uint64_t& value)
{
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base)
            return false;
        // This cannot overflow: value is at most limit before each step, and the callers' limits
        // fit in 32 bits.
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit)
            return false;
    }
    return true;
}

TStatus RaiseNotAnInteger(const std::string& text)
{
    return Raise(Format("'%s' is not a valid integer value", text.c_str()));
}

TRegistryMarker TakeMarker(std::string& text)
{
    for (const auto& entry : kMarkers)
        if (StartsWith(text, entry.text)) {
            // Every text in kMarkers is five characters long; a marker of another length would
            // need this count changed.
            text.erase(0, 5);
            return entry.marker;
        }
    return TRegistryMarker::None;
}

TRegistryDataType TakeDataType(std::string& data)
{
    // Six characters cover the longer prefix, "DWORD:". Only this copy is upper-cased, so the data
    // itself keeps its case.
    const std::string upper = UpperCase(data.substr(0, 6));
    if (StartsWith(upper, "HEX:")) {
        data.erase(0, 4);
        return TRegistryDataType::Binary;
    }
    if (StartsWith(upper, "DWORD:")) {
        data.erase(0, 6);
        return TRegistryDataType::Integer;
    }
    return TRegistryDataType::String;
}

bool IsSeparator(char c)
{
    return c == ',' || IsBlank(c);
}

// An element made only of dots and blanks with two dots or more: the system reads it as
// the parent folder once it drops trailing dots and blanks.
bool IsParentElement(const std::string& element)
{
    size_t dots = 0;
    for (char c : element) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

}  // namespace

std::string SectionLineName(const std::string& line)
{
    // Trimming comes before the test for ";", so an indented comment line gives an empty name too.
    const std::string name = Trim(line.substr(0, line.find('=')));
    return StartsWith(name, ";") ? std::string() : name;
}

bool ParseRegistryLine(const std::string& text, TRegistryLine& line)
{
    std::string rest = text;
    line = TRegistryLine();
    line.Marker = TakeMarker(rest);
    const size_t colon = rest.find(':');
    size_t equals;
    // With a colon the value name runs from there to the next "=": "HKLM\App:Size=dword:$10" gives
    // the key path HKLM\App, the value name Size and, further down, the data $10 of type Integer.
    if (colon != std::string::npos) {
        equals = rest.find('=', colon + 1);
        if (equals == std::string::npos)
            return false;
        line.KeyPath = Trim(rest.substr(0, colon));
        line.ValueName = Trim(rest.substr(colon + 1, equals - colon - 1));
    } else {
        equals = rest.find('=');
        if (equals == std::string::npos)
            return false;
        line.KeyPath = Trim(rest.substr(0, equals));
    }
    line.Data = rest.substr(equals + 1);
    // The prefix is looked for before the data is trimmed, so it must follow the "=" directly: "=
    // dword:1" stays a String.
    line.Type = TakeDataType(line.Data);
    line.Data = Trim(line.Data);
    return true;
}

bool TryParseInteger(const std::string& text, int32_t& value)
{
    size_t start = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        start = 1;
    uint64_t magnitude;
    if (start < text.size() && text[start] == '$') {
        // Hexadecimal gives the 32 bits as written: $FFFFFFFF is -1.
        if (!ParseDigits(text.substr(start + 1), 16, 0xFFFFFFFFu, magnitude))
            return false;
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        // Unsigned subtraction wraps around, so "-$1" becomes 0xFFFFFFFF, which is -1.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // The limit for a negative number is one higher, which lets -2147483648 through.
    if (!ParseDigits(text.substr(start), 10, negative ? 0x80000000u : 0x7FFFFFFFu, magnitude))
        return false;
    // The negation runs in 64 bits because 2147483648 has no int32_t form.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

TStatus ParseIntegerData(const std::string& text, int32_t& value)
{
    if (!TryParseInteger(text, value))
        return RaiseNotAnInteger(text);
    return TStatus::Success();
}

TStatus ParseBinaryData(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    size_t position = 0;
    while (position < text.size()) {
        // Separators are skipped one by one, so "1,, 2" gives two bytes and an empty text succeeds
        // with none.
        if (IsSeparator(text[position])) {
            ++position;
            continue;
        }
        size_t end = position;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        const std::string item = text.substr(position, end - position);
        uint64_t value;
        if (!ParseDigits(item, 16, 0xFFFFFFFFu, value))
            return RaiseNotAnInteger(item);
        // Checked before the byte is added: 2048 items pass, and the next one declines with the
        // first 2048 still in bytes.
        if (bytes.size() == kMaxBinaryValueSize)
            return TStatus::Declined();
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        position = end;
    }
    return TStatus::Success();
}

bool ParseLinkValue(const std::string& value, TLinkLine& link)
{
    link = TLinkLine();
    std::string rest = value;
    const size_t open = rest.find("<<");
    // The arguments go first so that a ";" inside them does not start the icon:
    // "a.exe<<-x;y>>;b.ico" gives the target a.exe, the arguments -x;y and the icon b.ico.
    if (open != std::string::npos) {
        const size_t close = rest.find(">>", open + 2);
        if (close == std::string::npos)
            return false;
        link.Arguments = rest.substr(open + 2, close - open - 2);
        rest.erase(open, close + 2 - open);
    }
    const size_t semicolon = rest.find(';');
    if (semicolon != std::string::npos) {
        link.IconPath = rest.substr(semicolon + 1, kMaxIconPathLength);
        rest.erase(semicolon);
    }
    link.Target = rest;
    return true;
}

std::string LinkFileName(const std::string& name)
{
    const size_t backslash = name.rfind('\\');
    const size_t dot = name.rfind('.');
    // A dot before the last backslash belongs to a folder: "v1.2\Tool" becomes "v1.2\Tool.lnk",
    // while "Tool.url" stays as it is.
    const bool hasExtension = dot != std::string::npos && (backslash == std::string::npos || dot > backslash);
    return hasExtension ? name : name + ".lnk";
}

bool IsLinkNameInsideFolder(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Start may equal the size when the name ends in a separator; the last element is then empty
    // and passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        if (IsParentElement(name.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

bool RegisterFlag(const std::string& value)
{
    int32_t number;
    // The test for zero comes after parsing, so "$0" and "-0" count as 0 as well.
    return !TryParseInteger(value, number) || number != 0;
}

uint32_t AttributeBits(const std::string& letters)
{
    // Other letters are ignored and repeated ones change nothing: "rhx" gives 0x3.
    uint32_t bits = 0;
    for (char c : letters) {
        switch (c) {
        case 'a': case 'A': bits |= 0x20; break;  // archive
        case 'h': case 'H': bits |= 0x2; break;   // hidden
        case 's': case 'S': bits |= 0x4; break;   // system
        case 'r': case 'R': bits |= 0x1; break;   // read-only
        default: break;
        }
    }
    return bits;
}
