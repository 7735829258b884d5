/*
 * Formats printf-style text and provides ASCII case, trimming and UTF-16 measuring for strings
 * held as UTF-8. FormatList parses each conversion into a TConversion, fetches the argument in the
 * type its size prefix names and passes the result on to AppendPadded, where width is applied.
 * Case changes touch only a to z, so the bytes of other characters stay intact. The UTF-16 length
 * and prefix come from one walk over lead bytes that decodes nothing.
 */
#include "rtl/Text.h"

#include <cstdarg>
#include <cstdint>

#include "rtl/Utf8.h"

namespace {

// One conversion's flags, width and precision (-1: none given).
struct TConversion {
    bool left = false, plus = false, space = false, zero = false;
    int width = 0;
    int precision = -1;
};

void AppendPadded(std::string& out, const std::string& prefix, const std::string& body, const TConversion& spec,
                  bool zeroFill)
{
    const size_t length = prefix.size() + body.size();
    // Compared before subtracting, because the unsigned difference would wrap when the text is
    // wider than the field. Width never shortens the text.
    const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
    if (!spec.left && !zeroFill)
        out.append(pad, ' ');
    // Blanks go before the sign and zeros after it: -42 in width 6 gives three blanks and -42, or
    // -00042 with zero fill.
    out += prefix;
    if (!spec.left && zeroFill)
        out.append(pad, '0');
    out += body;
    if (spec.left)
        out.append(pad, ' ');
}

void AppendInteger(std::string& out, uintmax_t magnitude, bool negative, bool isSigned, unsigned base, bool upper,
                   const TConversion& spec)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case, 64 bits in base 8, needs 22 digits.
    char buffer[64];
    size_t n = 0;
    // Digits come out lowest first and are turned round below. A value of zero yields none, and
    // the default minimum of one digit then supplies its 0.
    while (magnitude != 0) {
        buffer[n++] = digits[magnitude % base];
        magnitude /= base;
    }
    std::string body;
    // A precision is the least number of digits; precision 0 prints nothing for zero.
    const size_t least = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : 1;
    // For 42 with precision 5, n is 2 and three zeros go in front: 00042.
    if (n < least)
        body.append(least - n, '0');
    while (n > 0)
        body += buffer[--n];
    std::string sign;
    if (negative)
        sign = "-";
    else if (isSigned && spec.plus)
        sign = "+";
    else if (isSigned && spec.space)
        sign = " ";
    // A given precision switches zero fill off, as in C: %08.3d of 5 gives five blanks and 005.
    AppendPadded(out, sign, body, spec, spec.zero && spec.precision < 0);
}

// The digits of width or precision: a number, or '*' for the next int argument.
int ReadCount(const char*& p, va_list* args)
{
    if (*p == '*') {
        ++p;
        // Reads through the caller's va_list, so it moves on for the caller too. Arguments must
        // therefore be taken in the order width, precision, value.
        return va_arg(*args, int);
    }
    int value = 0;
    // The bound keeps value from overflowing: it ends at 999999 at most. Without digits the result
    // is 0, so a lone dot means precision 0.
    while (*p >= '0' && *p <= '9' && value < 100000)
        value = value * 10 + (*p++ - '0');
    return value;
}

// The printf conversions the program uses (d i u x X o c s %, with flags, width, precision
// and the hh, h, l, ll, z, j sizes), without the C runtime's formatter and its floating point
// code: the setup program's size counts.
std::string FormatList(const char* format, va_list* args)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Keeps the place of the percent sign, so that an unknown conversion can be copied out
        // unchanged.
        const char* start = p++;
        TConversion spec;
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        spec.width = ReadCount(p, args);
        // Only '*' can deliver a negative width; as in C, -8 then means left-aligned in 8.
        if (spec.width < 0) {
            spec.left = true;
            spec.width = -spec.width;
        }
        if (*p == '.') {
            ++p;
            // A negative value from '*' acts as no precision, since the later tests only
            // distinguish below zero from the rest.
            spec.precision = ReadCount(p, args);
        }
        int size = 0;  // -2 char, -1 short, 1 long, 2 long long, 3 size_t, 4 intmax_t
        if (*p == 'h') {
            size = -1;
            if (*++p == 'h') {
                size = -2;
                ++p;
            }
        } else if (*p == 'l') {
            size = 1;
            if (*++p == 'l') {
                size = 2;
                ++p;
            }
        } else if (*p == 'z') {
            size = 3;
            ++p;
        } else if (*p == 'j') {
            size = 4;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            intmax_t value;
            switch (size) {
            case 1: value = va_arg(*args, long); break;
            case 2: value = va_arg(*args, long long); break;
            case 3: value = static_cast<intmax_t>(va_arg(*args, size_t)); break;
            case 4: value = va_arg(*args, intmax_t); break;
            // Variadic calls promote short and char to int, so they are fetched as int and then
            // narrowed: 300 under %hhd prints 44.
            case -1: value = static_cast<short>(va_arg(*args, int)); break;
            case -2: value = static_cast<signed char>(va_arg(*args, int)); break;
            default: value = va_arg(*args, int);
            }
            // Negated as unsigned because the smallest intmax_t has no positive counterpart in its
            // own type.
            const uintmax_t magnitude = value < 0 ? 0 - static_cast<uintmax_t>(value) : static_cast<uintmax_t>(value);
            AppendInteger(out, magnitude, value < 0, true, 10, false, spec);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uintmax_t value;
            switch (size) {
            case 1: value = va_arg(*args, unsigned long); break;
            case 2: value = va_arg(*args, unsigned long long); break;
            case 3: value = va_arg(*args, size_t); break;
            case 4: value = va_arg(*args, uintmax_t); break;
            case -1: value = static_cast<unsigned short>(va_arg(*args, unsigned)); break;
            case -2: value = static_cast<unsigned char>(va_arg(*args, unsigned)); break;
            default: value = va_arg(*args, unsigned);
            }
            const unsigned base = *p == 'u' ? 10 : *p == 'o' ? 8 : 16;
            AppendInteger(out, value, false, false, base, *p == 'X', spec);
            break;
        }
        case 'c':
            AppendPadded(out, std::string(), std::string(1, static_cast<char>(va_arg(*args, int))), spec, false);
            break;
        case 's': {
            const char* text = va_arg(*args, const char*);
            if (!text)
                text = "(null)";
            size_t length = 0;
            while (text[length] && (spec.precision < 0 || length < static_cast<size_t>(spec.precision)))
                ++length;
            AppendPadded(out, std::string(), std::string(text, length), spec, false);
            break;
        }
        case '%':
            out += '%';
            break;
        default:
            // Not a conversion this formatter knows: the text stays as written.
            out.append(start, static_cast<size_t>(p - start) + (*p ? 1 : 0));
            // The format ended inside a conversion. Returning here keeps the loop's ++p from
            // stepping past the terminating NUL.
            if (!*p)
                return out;
        }
    }
    return out;
}

}  // namespace

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatList(format, &args);
    va_end(args);
    return result;
}

static char UpperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperChar(c);
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    // Equal sizes also make b[i] valid for every index of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i]))
            return false;
    return true;
}

std::string TrimIf(const std::string& text, bool (*isBlank)(char))
{
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    // Stopping at first keeps the length from going negative when the whole text is blank; the
    // result is then empty.
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

namespace {

// The UTF-16 units of the UTF-8 sequence that lead starts, and the sequence's length; a
// byte that starts none counts as one unit of its own.
size_t SequenceLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// The bytes of text that hold its first count UTF-16 units, whole characters only; units
// tells how many they are.
size_t PrefixBytes(const std::string& text, size_t count, size_t& units)
{
    size_t at = 0;
    units = 0;
    while (at < text.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        // Four bytes encode a character above U+FFFF, which takes a surrogate pair in UTF-16.
        const size_t more = length == 4 ? 2 : 1;
        // A pair is never split: with count 3 and two four-byte characters, the first is kept and
        // units ends at 2.
        if (units + more > count)
            break;
        units += more;
        at += length;
    }
    // A sequence cut short at the end of text carries at beyond it, so the result is held to the
    // text's size.
    return at < text.size() ? at : text.size();
}

}  // namespace

size_t Utf16Length(const std::string& text)
{
    size_t units = 0;
    // npos is a limit the count cannot reach, so the walk covers the whole text.
    PrefixBytes(text, std::string::npos, units);
    return units;
}

std::string Utf16Prefix(const std::string& text, size_t count)
{
    size_t units = 0;
    return text.substr(0, PrefixBytes(text, count, units));
}

std::string Utf16LeToUtf8(const std::string& bytes)
{
    // Halving the size drops an odd last byte, which keeps the index 2 * i + 1 inside the text.
    return Utf16ToUtf8(bytes.size() / 2, [&bytes](size_t i) {
        // The low byte comes first: 41 00 gives 0x0041. Without the unsigned casts a byte from
        // 0x80 up could be sign-extended and spoil the upper bits.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    });
}
