/*
 * Gives the tests their fixtures and checks: bytes from hexadecimal text or a seeded generator,
 * files in a temporary folder, and step results turned into assertion results. A failed step
 * leaves its error with the thread; Ok and FailsWith take it from there to explain the outcome,
 * and a listener discards what is left before the next test. Reading and writing whole files goes
 * through Ok, so a failure marks the running test but does not stop it.
 */
#include "support/TestSupport.h"

#include "rtl/FileStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A test that checks a failure leaves its error with the thread; the next test starts as a
// fresh run of the program would, with none pending (an error raised over a pending one
// keeps it as its cause).
class TErrorReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { DiscardError(); }
};

// Initialised with the program's globals, so the listener is in place before the tests run; the
// list owns it and deletes it.
const bool errorResetInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TErrorReset);
    return true;
}();

}  // namespace

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // The first digit of a pair while it waits for the second, otherwise -1. A blank does not
    // clear it: "1 2" gives 0x12, while "123" leaves the 3 waiting and throws.
    int high = -1;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ')
            continue;
        else
            throw std::invalid_argument("not a hex digit: " + hex);
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits: " + hex);
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The offset keeps seed 0 from starting the shifts at 0, a state they would never leave. With
    // the same seed, a shorter result is the beginning of a longer one.
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes = PatternBytes(size, seed);
    // Keeps the low four bits, so 0xA7 becomes 0x07.
    for (uint8_t& b : bytes)
        b &= 0x0F;
    return bytes;
}

TTempFolder::TTempFolder()
{
    // Tells apart folders that this process makes within one tick of the clock, from several
    // threads too.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path path = fs::temp_directory_path() /
                          ("ybtest-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(path);
    path_ = path.string();
}

TTempFolder::~TTempFolder()
{
    std::error_code ignored;
    // With an error_code a failed removal does not throw, which in a destructor would end the
    // program.
    fs::remove_all(path_, ignored);
}

std::string TTempFolder::File(const std::string& name) const
{
    // Joined as text: the library's paths would read a name in the system's code page, not
    // as the UTF-8 the program keeps its names in.
    return path_ + static_cast<char>(fs::path::preferred_separator) + name;
}

::testing::AssertionResult Ok(TStatus status)
{
    if (status)
        return ::testing::AssertionSuccess();
    if (status.WasDeclined())
        return ::testing::AssertionFailure() << "declined";
    return ::testing::AssertionFailure() << "failed: " << TakeError().Message;
}

::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind, TError& error)
{
    if (status)
        return ::testing::AssertionFailure() << "succeeded";
    // Taken before the kind is checked, so the error is no longer pending and the caller has it
    // even when the kind is wrong.
    error = TakeError();
    if (!error.Is(kind))
        return ::testing::AssertionFailure() << "failed with another kind of error (" << static_cast<int>(error.Kind)
                                             << "): " << error.Message;
    return ::testing::AssertionSuccess() << error.Message;
}

::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind)
{
    TError error;
    return FailsWith(status, kind, error);
}

std::string ReadFileText(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(Ok(ReadFileText(path, bytes))) << path;
    return bytes;
}

std::string PrintedTo(std::FILE* file)
{
    // The position is the length only while the file still stands at its end, after the last
    // write. The rewind that follows is also what permits reading after writing.
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

void PutFileText(const std::string& path, const std::string& bytes)
{
    EXPECT_TRUE(Ok(WriteFileText(path, bytes))) << path;
}
