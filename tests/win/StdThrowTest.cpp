// The program's replacements of the C++ library's throw helpers: the library's checks still
// end in an exception that the program's handlers (std::exception) catch, with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Errors.h"

namespace {

template <typename Call>
std::string MessageOf(Call call)
{
    try {
        call();
    } catch (const EError& error) {
        return error.Message();
    }
    return "no exception";
}

TEST(StdThrow, LibraryChecksRaiseTheProgramsErrorWithTheLibrarysMessage)
{
    std::string text = "ab";
    std::vector<int> values(3);
    // The formatted messages carry the numbers the check compared.
    EXPECT_EQ(MessageOf([&] { (void)text.substr(5); }),
              "basic_string::substr: __pos (which is 5) > this->size() (which is 2)");
    EXPECT_EQ(MessageOf([&] { (void)values.at(7); }),
              "vector::_M_range_check: __n (which is 7) >= this->size() (which is 3)");
    EXPECT_EQ(MessageOf([&] { text.reserve(text.max_size() + 1); }), "basic_string::_M_create");
}

}  // namespace
