/*
 * Runs TRegistry against the real registry of the current user. Before a test starts, SetUp opens
 * a new key and leaves it open in registry_, so that names and paths without a leading backslash
 * are resolved from there. A path that starts with a backslash counts from the root instead, which
 * is how the tests return to key_ after moving away. Calls report failure by returning false, and
 * TakeError then yields the error whose kind, text and code are compared.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/win/Registry.h"

namespace {

// A key of its own below HKEY_CURRENT_USER\Software, removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name changes from run to run, so values left behind by an aborted run are not met
        // again.
        key_ = Format("Software\\ybtests\\%lu-%lu", GetCurrentProcessId(), GetTickCount());
        ASSERT_TRUE(registry_.OpenKey("\\" + key_, true));
    }
    void TearDown() override
    {
        // Windows keeps a deleted key alive until its last handle is closed, so the handle goes
        // first.
        registry_.CloseKey();
        TRegistry cleanup;
        cleanup.DeleteKey("\\" + key_);
        cleanup.DeleteKey("\\Software\\ybtests");
    }

    std::string key_;
    TRegistry registry_;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheRealRegistry)
{
    // The zero at the front would cut the data short if it were treated as text.
    const uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_TRUE(registry_.WriteString("Text", "value with blanks") && registry_.WriteInteger("Number", -42) &&
                registry_.WriteBinaryData("Bytes", bytes, sizeof bytes) &&
                registry_.WriteExpandString("Expand", "%TEMP%\\x"))
        << TakeError().Message;

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey("\\" + key_, false));
    // Starts non-empty, so the later comparison with "" shows that reading a missing string
    // succeeds and clears the variable. ReadInteger fails in that case.
    std::string text, expand, missing = "not read";
    int32_t number = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(reader.ReadString("Text", text) && reader.ReadString("Expand", expand) &&
                reader.ReadInteger("Number", number) && reader.ReadBinaryData("Bytes", data) &&
                reader.ReadString("Missing", missing))
        << TakeError().Message;
    EXPECT_EQ(text, "value with blanks");
    // The variable reference comes back as it was written, not replaced by the folder.
    EXPECT_EQ(expand, "%TEMP%\\x");
    EXPECT_EQ(number, -42);
    EXPECT_EQ(data, std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(missing, "");
    EXPECT_TRUE(reader.ValueExists("Number"));
    EXPECT_FALSE(reader.ValueExists("Missing"));

    // Cross-check one value with the plain API.
    char buffer[64];
    DWORD size = sizeof buffer;
    // The RRF_RT_REG_SZ filter also proves the stored type, as another type would make the call
    // fail.
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, key_.c_str(), "Text", RRF_RT_REG_SZ, nullptr, buffer, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "value with blanks");
}

TEST_F(RegistryTest, WrongTypesAndMissingValuesFail)
{
    ASSERT_TRUE(registry_.WriteInteger("Number", 1));
    std::string text;
    ASSERT_FALSE(registry_.ReadString("Number", text)) << "read a DWORD as text";
    TError error = TakeError();
    EXPECT_TRUE(error.Is(TErrorKind::OSError));
    EXPECT_EQ(error.Message, "Invalid data type for 'Number'");

    int32_t number = 0;
    ASSERT_FALSE(registry_.ReadInteger("Missing", number)) << "read a missing value";
    error = TakeError();
    // The registry's status comes with the message, as code and system text.
    EXPECT_TRUE(error.Is(TErrorKind::OSError));
    // rfind with position 0 tests the beginning only; the system's text after the code depends on
    // the language of Windows.
    EXPECT_EQ(error.Message.rfind("Failed to get data for 'Missing' (2: ", 0), 0u) << error.Message;
    EXPECT_EQ(error.Code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, RelativeKeysResolveAgainstTheCurrentKey)
{
    ASSERT_TRUE(registry_.OpenKey("Child\\Grandchild", true));
    EXPECT_EQ(registry_.CurrentPath(), key_ + "\\Child\\Grandchild");
    ASSERT_TRUE(registry_.WriteString("Deep", "yes"));
    ASSERT_TRUE(registry_.OpenKey("\\" + key_, false));
    EXPECT_TRUE(registry_.KeyExists("Child\\Grandchild"));
    EXPECT_FALSE(registry_.KeyExists("Other"));
    EXPECT_EQ(registry_.GetKeyNames(), std::vector<std::string>{"Child"});
    EXPECT_FALSE(registry_.OpenKey("Absent", false));
    // The failed OpenKey above must leave the current key as it was.
    EXPECT_EQ(registry_.CurrentPath(), key_);
}

TEST_F(RegistryTest, DeleteKeyRemovesAWholeTree)
{
    ASSERT_TRUE(registry_.CreateKey("Tree\\A\\B"));
    // Resolves beside Tree\A because CreateKey does not move the current key.
    ASSERT_TRUE(registry_.CreateKey("Tree\\C"));
    ASSERT_TRUE(registry_.OpenKey("Tree\\A", false));
    ASSERT_TRUE(registry_.WriteString("Value", "x"));
    // Back out of the tree first: "Tree" is relative to key_, not to Tree\A.
    ASSERT_TRUE(registry_.OpenKey("\\" + key_, false));
    EXPECT_TRUE(registry_.DeleteKey("Tree"));
    EXPECT_FALSE(registry_.KeyExists("Tree"));
    EXPECT_FALSE(registry_.DeleteKey("Tree"));
}

}  // namespace
