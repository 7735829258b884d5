// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Errors.h"

// A step's status as a test result: a failure shows the error it left.
::testing::AssertionResult Ok(TStatus status);
// Whether the step failed with an error of kind (which it then hands over in error).
::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind);
::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind, TError& error);
// The same for a step that returns a count or a position (-1 on failure).
::testing::AssertionResult FailsWith(int64_t result, TErrorKind kind);
::testing::AssertionResult FailsWith(int64_t result, TErrorKind kind, TError& error);

// The whole file for a check, or empty (with the test failed) when it cannot be read.
std::string ReadFileText(const std::string& path);
// Writes a fixture's file; a failure fails the test.
void PutFileText(const std::string& path, const std::string& bytes);

// Bytes from a hexadecimal text ("0123AB"; blanks are skipped).
std::vector<uint8_t> FromHex(const std::string& hex);
// Upper-case hexadecimal text of bytes.
std::string ToHex(const std::vector<uint8_t>& bytes);
std::string ToHex(const uint8_t* bytes, size_t size);

// Bytes of a fixed pseudo-random sequence, the same on every run.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);

// A fresh folder below the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of name inside the folder.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};
