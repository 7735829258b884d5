// The C++ library's own throw helpers, replaced for the setup program's size: the library's
// versions build std::logic_error and its kin, which pull in a second string implementation
// and much of the locale code (about 40 KB). These throw the program's own error with the
// library's message; every handler catches std::exception, which EError is.
#include <cstdarg>
#include <new>
#include <typeinfo>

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

[[noreturn]] void ThrowLibraryError(const char* message)
{
    throw EError(message ? message : "");
}

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_logic_error(const char* message) { ThrowLibraryError(message); }
void __throw_domain_error(const char* message) { ThrowLibraryError(message); }
void __throw_invalid_argument(const char* message) { ThrowLibraryError(message); }
void __throw_length_error(const char* message) { ThrowLibraryError(message); }
void __throw_out_of_range(const char* message) { ThrowLibraryError(message); }
void __throw_runtime_error(const char* message) { ThrowLibraryError(message); }
void __throw_range_error(const char* message) { ThrowLibraryError(message); }
void __throw_overflow_error(const char* message) { ThrowLibraryError(message); }
void __throw_underflow_error(const char* message) { ThrowLibraryError(message); }

void __throw_out_of_range_fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = ExpandLibraryMessage(format, args);
    va_end(args);
    throw EError(message);
}

}  // namespace std
