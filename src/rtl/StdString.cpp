// The string class's members made here rather than taken from the C++ library: the library
// links its string members as one block of about 33 KB (code and unwind tables), whatever
// the program uses; instantiated here, each member is its own section and the linker keeps
// only those the program calls.
#include <string>

template class std::__cxx11::basic_string<char>;
