// The program's replacements of the C++ library's throw helpers: what the library would
// throw ends the program at once, saying what the library's check found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StdThrowDeathTest, LibraryChecksEndTheProgramWithTheLibrarysMessage)
{
    std::string text = "ab";
    std::vector<int> values(3);
    // The formatted messages carry the numbers the check compared.
    EXPECT_DEATH((void)text.substr(5), "basic_string::substr: __pos \\(which is 5\\) > this->size\\(\\) \\(which is 2\\)");
    EXPECT_DEATH((void)values.at(7), "vector::_M_range_check: __n \\(which is 7\\) >= this->size\\(\\) \\(which is 3\\)");
    EXPECT_DEATH(text.reserve(text.max_size() + 1), "basic_string::_M_create");
}

}  // namespace
