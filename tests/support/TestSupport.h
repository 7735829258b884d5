// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/Streams.h"

// A step's status as a test result: a failure shows the error it left.
::testing::AssertionResult Ok(TStatus status);
// Whether the step failed with an error of kind (which it then hands over in error).
::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind);
::testing::AssertionResult FailsWith(TStatus status, TErrorKind kind, TError& error);
// The same for a step that gives a value (a stream's count or position).
template <class T>
::testing::AssertionResult FailsWith(const TResult<T>& result, TErrorKind kind, TError& error)
{
    if (result)
        return ::testing::AssertionFailure() << "succeeded with " << *result;
    return FailsWith(result.Status(), kind, error);
}
template <class T>
::testing::AssertionResult FailsWith(const TResult<T>& result, TErrorKind kind)
{
    TError error;
    return FailsWith(result, kind, error);
}

// A step's result compares equal to a value only when the step was done and gave that value,
// so that EXPECT_EQ(stream.Read(...), n) checks both; a failure prints the error it left.
template <class T, class U>
bool operator==(const TResult<T>& result, const U& value)
{
    return result && *result == value;
}
template <class T, class U>
bool operator==(const TResult<T>& result, const TResult<U>& other)
{
    return result && other && *result == *other;
}
template <class T>
void PrintTo(const TResult<T>& result, std::ostream* out)
{
    if (result)
        *out << *result;
    else if (result.Status().WasDeclined())
        *out << "declined";
    else
        *out << "failed: " << LastError().Message;
}

// The whole file for a check, or empty (with the test failed) when it cannot be read.
std::string ReadFileText(const std::string& path);
// Writes a fixture's file; a failure fails the test.
void PutFileText(const std::string& path, const std::string& bytes);
// What a tool printed into a file of std::tmpfile, which this closes.
std::string PrintedTo(std::FILE* file);

// Bytes from a hexadecimal text ("0123AB"; blanks are skipped).
std::vector<uint8_t> FromHex(const std::string& hex);
// Upper-case hexadecimal text of bytes.
std::string ToHex(const std::vector<uint8_t>& bytes);
std::string ToHex(const uint8_t* bytes, size_t size);

// Bytes of a fixed pseudo-random sequence, the same on every run.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);
// Random bytes of 16 values: zlib about halves them, so an entry asked to be compressed holds
// its zlib stream (the packer stores an entry as it is when zlib does not make it smaller),
// and damage to it fails the decoding.
std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed = 1);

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

// A read-only stream of size bytes whose content comes from a generator as it is read.
class TGeneratedStream : public TStream {
public:
    // The most bytes one call of Generate fills.
    static constexpr int32_t kMaxPiece = 1 << 16;

    explicit TGeneratedStream(int64_t size) : size_(size) {}

    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        int32_t done = 0;
        while (done < count && position_ < size_) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>({count - done, size_ - position_, kMaxPiece}));
            Generate(position_, static_cast<uint8_t*>(buffer) + done, n);
            position_ += n;
            done += n;
        }
        return done;
    }
    TResult<int32_t> Write(const void*, int32_t) override { return WriteNotSupported(); }
    TResult<int64_t> Seek(int64_t offset, int origin) override
    {
        const TResult<int64_t> target = SeekTarget(offset, origin, position_, size_);
        if (target)
            position_ = *target;
        return target;
    }
    TResult<int64_t> Size() override { return size_; }

protected:
    // Fills n bytes (at most kMaxPiece) from offset on.
    virtual void Generate(int64_t offset, uint8_t* out, int32_t n) = 0;
    void SetSize(int64_t size) { size_ = size; }

private:
    int64_t size_;
    int64_t position_ = 0;
};
