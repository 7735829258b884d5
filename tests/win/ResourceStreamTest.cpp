#include <gtest/gtest.h>

#include <windows.h>

#include "rtl/Errors.h"
#include "rtl/win/ResourceStream.h"

namespace {

TEST(ResourceStream, ReadsAnRcdataResourceOfTheModule)
{
    TResourceStream stream(GetModuleHandleA(nullptr), "TEST_DATA");
    std::string text(static_cast<size_t>(stream.Size()), '\0');
    stream.ReadBuffer(&text[0], static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, "Resource bytes for the tests.\n");
    EXPECT_THROW(stream.Write("x", 1), EStreamError);
}

TEST(ResourceStream, AMissingResourceRaisesWithTheSystemCode)
{
    try {
        TResourceStream stream(GetModuleHandleA(nullptr), "YB_STORAGE");
        FAIL() << "found a resource the program does not have";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), static_cast<uint32_t>(ERROR_RESOURCE_NAME_NOT_FOUND));
    }
}

}  // namespace
