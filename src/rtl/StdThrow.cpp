// The C++ library's own throw helpers, replaced for the programs' size: the library's
// versions build std::logic_error and its kin, which pull in a second string implementation
// and much of the locale code, and the exception machinery with them. The program has no
// exceptions: what the library would throw means the program is wrong (an index outside a
// container) or out of memory, and ends it with the library's message.
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "rtl/Errors.h"

namespace {

// The library's messages use %s and %zu only, e.g. "%s: __pos (which is %zu) > this->size()
// (which is %zu)".
std::string ExpandLibraryMessage(const char* format, va_list args)
{
    std::string text;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char* value = va_arg(args, const char*);
            text += value ? value : "";
            ++p;
        } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
            text += std::to_string(va_arg(args, size_t));
            p += 2;
        } else {
            text += *p;
        }
    }
    return text;
}

[[noreturn]] void LibraryError(const char* message)
{
    FatalError(message ? message : "");
}

constexpr const char kOutOfMemory[] = "Out of memory";

}  // namespace

namespace std {

void __throw_bad_alloc() { FatalError(kOutOfMemory); }
void __throw_bad_array_new_length() { FatalError(kOutOfMemory); }
void __throw_bad_cast() { LibraryError("Invalid type cast"); }
void __throw_bad_typeid() { LibraryError("Invalid type query"); }
void __throw_bad_exception() { LibraryError("Unexpected error"); }
void __throw_bad_function_call() { LibraryError("Call of an empty function"); }
void __throw_logic_error(const char* message) { LibraryError(message); }
void __throw_domain_error(const char* message) { LibraryError(message); }
void __throw_invalid_argument(const char* message) { LibraryError(message); }
void __throw_length_error(const char* message) { LibraryError(message); }
void __throw_out_of_range(const char* message) { LibraryError(message); }
void __throw_runtime_error(const char* message) { LibraryError(message); }
void __throw_range_error(const char* message) { LibraryError(message); }
void __throw_overflow_error(const char* message) { LibraryError(message); }
void __throw_underflow_error(const char* message) { LibraryError(message); }

void __throw_out_of_range_fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string message = ExpandLibraryMessage(format, args);
    va_end(args);
    LibraryError(message.c_str());
}

}  // namespace std
