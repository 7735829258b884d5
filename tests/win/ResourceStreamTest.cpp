#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PeResources.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/win/Handles.h"
#include "rtl/win/ResourceStream.h"
#include "support/TestSupport.h"

namespace {

TEST(ResourceStream, ReadsAnRcdataResourceOfTheModule)
{
    TResourceStream stream;
    ASSERT_TRUE(Ok(stream.Open(GetModuleHandleA(nullptr), "TEST_DATA")));
    std::string text(static_cast<size_t>(*stream.Size()), '\0');
    ASSERT_TRUE(Ok(stream.ReadBuffer(&text[0], static_cast<int32_t>(text.size()))));
    EXPECT_EQ(text, "Resource bytes for the tests.\n");
    EXPECT_TRUE(FailsWith(stream.Write("x", 1), TErrorKind::StreamError));
}

TEST(ResourceStream, AMissingResourceFailsWithTheSystemCode)
{
    TResourceStream stream;
    TError error;
    ASSERT_TRUE(FailsWith(stream.Open(GetModuleHandleA(nullptr), "YB_STORAGE"), TErrorKind::OSError, error));
    EXPECT_EQ(error.Code, static_cast<uint32_t>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// The resource's stream, opened for a test.
std::unique_ptr<TResourceStream> OpenResource(HMODULE module, const std::string& name,
                                              const std::string& file = std::string())
{
    auto stream = std::make_unique<TResourceStream>();
    EXPECT_TRUE(Ok(stream->Open(module, name, file))) << name;
    return stream;
}

// Reads the whole stream in pieces of the given sizes, in turn.
std::vector<uint8_t> ReadInPieces(TStream& stream, const std::vector<int32_t>& pieces)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(*stream.Size()));
    size_t done = 0;
    for (size_t k = 0; done < bytes.size(); ++k) {
        const int32_t want = std::min<int32_t>(pieces[k % pieces.size()], static_cast<int32_t>(bytes.size() - done));
        EXPECT_EQ(stream.Read(bytes.data() + done, want), want);
        done += static_cast<size_t>(want);
    }
    EXPECT_EQ(stream.Read(bytes.data(), 100000), 0);
    return bytes;
}

TEST(ResourceStream, LargeReadsComeFromTheModulesFileOnlyWhereItHoldsTheSameBytes)
{
    TTempFolder folder;
    const std::vector<uint8_t> data = PatternBytes(300000, 5);
    const std::vector<uint8_t> module = BuildResourceModule({{"SMALL", PatternBytes(100, 1)}, {"BIG", data}});
    const std::string path = folder.File("package.dll");
    PutFileText(path, std::string(module.begin(), module.end()));
    // The same module with other bytes at the resource's end, as a wrong name could lead to.
    std::vector<uint8_t> other = module;
    const auto end = std::search(other.begin(), other.end(), data.end() - 100, data.end());
    ASSERT_NE(end, other.end());
    *end ^= 0x5A;
    const std::string otherPath = folder.File("other.dll");
    PutFileText(otherPath, std::string(other.begin(), other.end()));
    const std::vector<int32_t> pieces = {65536, 100, 4096, 7, 61440, 4095};

    TModuleHandle asData(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(asData.Valid()) << GetLastError();
    {
        const auto stream = OpenResource(asData.Get(), "BIG", path);
        EXPECT_TRUE(stream->ReadsFromFile());
        EXPECT_EQ(ReadInPieces(*stream, pieces), data);
    }
    for (const std::string& given : {otherPath, std::string(), folder.File("missing.dll")}) {
        SCOPED_TRACE(given);
        const auto stream = OpenResource(asData.Get(), "BIG", given);
        EXPECT_FALSE(stream->ReadsFromFile());
        EXPECT_EQ(ReadInPieces(*stream, pieces), data);
    }
    EXPECT_FALSE(OpenResource(asData.Get(), "SMALL", path)->ReadsFromFile());

    // Loaded as an image, the module names its own file and keeps its sections in place.
    TModuleHandle asImage(LoadLibraryA(path.c_str()));
    ASSERT_TRUE(asImage.Valid()) << GetLastError();
    const auto stream = OpenResource(asImage.Get(), "BIG");
    EXPECT_TRUE(stream->ReadsFromFile());
    EXPECT_EQ(ReadInPieces(*stream, pieces), data);
}

// How many pages of [data, data + size) are in the process's working set.
size_t ResidentPages(const void* data, size_t size)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(data);
    std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages;
    for (uintptr_t page = first & ~uintptr_t(4095); page < first + size; page += 4096) {
        PSAPI_WORKING_SET_EX_INFORMATION info = {};
        info.VirtualAddress = reinterpret_cast<void*>(page);
        pages.push_back(info);
    }
    EXPECT_TRUE(QueryWorkingSetEx(GetCurrentProcess(), pages.data(), static_cast<DWORD>(pages.size() * sizeof pages[0])))
        << GetLastError();
    return static_cast<size_t>(std::count_if(pages.begin(), pages.end(), [](const auto& page) {
        return page.VirtualAttributes.Valid != 0;
    }));
}

// The header's fields and the last bytes of every entry are small reads: taken from the
// mapped module, each would bring its page into memory, and with it the neighbours that the
// file's reads left in the system's cache (half a megabyte here), so that a large package would
// stay in memory piece by piece.
TEST(ResourceStream, SmallReadsLeaveThePagesOfTheMappedModuleAlone)
{
    TTempFolder folder;
    const std::vector<uint8_t> data = PatternBytes(8 << 20, 9);
    const std::vector<uint8_t> module = BuildResourceModule({{"BIG", data}});
    const std::string path = folder.File("package.dll");
    PutFileText(path, std::string(module.begin(), module.end()));
    TModuleHandle asData(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(asData.Valid()) << GetLastError();
    const auto opened = OpenResource(asData.Get(), "BIG", path);
    TResourceStream& stream = *opened;
    ASSERT_TRUE(stream.ReadsFromFile());
    HRSRC info = FindResourceA(asData.Get(), "BIG", MAKEINTRESOURCEA(10));
    ASSERT_NE(info, nullptr);
    const auto* mapped = LockResource(LoadResource(asData.Get(), info));
    ASSERT_EQ(SizeofResource(asData.Get(), info), data.size());
    // Opening compared both ends of the resource with the file: those pages may be in.
    const size_t before = ResidentPages(mapped, data.size());
    ASSERT_LT(before, data.size() / 4096 / 2);

    EXPECT_EQ(ReadInPieces(stream, {100, 7, 4095, 1, 2000, 4095, 65536, 3}), data);
    EXPECT_LE(ResidentPages(mapped, data.size()), before);
}

}  // namespace
