// The storage writer tool's rules: the names a directory can hold, and the check that
// tells a storage file a reader can take from a damaged one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "StgWriterCommand.h"
#include "pure/StorageTestSupport.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"

namespace {

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A member name is stored whole or not at all: the reader would find one cut to the
// field's 64 characters only by those.
TEST(StgWriterNames, AreOneTo64Characters)
{
    TTempFolder folder;
    const std::string path = folder.File("names.stg");
    const struct {
        std::string name;
        const char* refusal;  // "" when accepted
    } cases[] = {
        {"a", ""},
        {std::string(64, 'n'), ""},
        {"", "member 2 \"\": a member's name cannot be empty"},
        {std::string(65, 'n'), "the name is 65 characters long; a storage file's directory holds names of at most 64"},
        {std::string(300, 'n'), "the name is 300 characters long; a storage file's directory holds names of at most 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        WriteFileBytes(path, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        const TStatus written = WriteStorageFile(path, Options(sfZip), {Member("first", 1, PatternBytes(10)),
                                                                         Member(c.name, 2, PatternBytes(10))});
        if (!*c.refusal) {
            ASSERT_TRUE(Ok(written));
            EXPECT_EQ(Listing(path).Directory.at(1).Name, c.name);
            continue;
        }
        TError error;
        ASSERT_TRUE(FailsWith(written, TErrorKind::Error, error));
        EXPECT_TRUE(Has(error.Message, "Cannot write \"" + path + "\": member 2 ") && Has(error.Message, c.refusal))
            << error.Message;
        // Refused before the file was touched.
        EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    }
}

// What a tool run prints on out and err, and its exit code.
struct TToolRun {
    int code;
    std::string out, err;
};

TToolRun RunTool(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(out && err);
    const int code = RunStgWriter(args, out, err);
    return {code, PrintedTo(out), PrintedTo(err)};
}

// The setup program looks members up by names in the ANSI code page of the user's machine:
// names given in UTF-8 (the file names of Linux) are stored in the code page, and one the
// code page cannot hold is refused rather than stored in bytes nobody would look up.
TEST(StgWriterNames, AreStoredInTheCodePage)
{
    TTempFolder folder;
    const std::string storage = folder.File("names.stg");
    const std::string file = folder.File("\xC3\xBC" "ber.dll");  // über.dll
    PutFileText(file, "u");

    TToolRun run = RunTool({"create", storage, file});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Listing(storage).Directory.at(0).Name, "\xFC" "ber.dll");
    run = RunTool({"list", storage});
    EXPECT_EQ(run.code, 0) << run.err;
#ifdef _WIN32
    const std::string shown = "\xFC" "ber.dll";  // the console reads the code page itself
#else
    const std::string shown = "\xC3\xBC" "ber.dll";
#endif
    EXPECT_TRUE(Has(run.out, "\n" + shown + "                 id 1 ")) << run.out;
    run = RunTool({"delete", storage, "\xC3\xBC" "ber.dll"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(Listing(storage).Directory.at(0).Entry.Attributes() & saDeleted, 0);

    const std::string zhuk = "\xD0\x96\xD1\x83\xD0\xBA.dll";  // Жук.dll
    run = RunTool({"create", storage, "--name", zhuk, file});
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(Has(run.err, "the member name \"" + zhuk + "\" of " + file + " (--name): it holds \"\xD0\x96\" (U+0416)"))
        << run.err;
    run = RunTool({"create", storage, "--codepage", "1251", "--name", zhuk, file});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Listing(storage).Directory.at(0).Name, "\xC6\xF3\xEA.dll");
    run = RunTool({"create", storage, "--codepage", "12345", file});
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(Has(run.err, "--codepage: code page 12345")) << run.err;
}

class StgWriterCheck : public ::testing::Test {
protected:
    // Two members of the flags' filters, the file's bytes after change.
    std::vector<std::string> Problems(uint16_t flags, const std::function<void(std::vector<uint8_t>&)>& change,
                                      const std::optional<std::string>& password = std::nullopt,
                                      bool* keyUnknown = nullptr)
    {
        const std::string path = folder.File("check.stg");
        MakeStorageFile(path, Options(flags, "s3cret"),
                        {Member("a.dll", 1, PatternBytes(3000, 1)), Member("b.dll", 2, PatternBytes(500, 2))});
        std::vector<uint8_t> bytes = FileBytes(path);
        change(bytes);
        WriteFileBytes(path, bytes);
        TStgCheck check;
        EXPECT_TRUE(Ok(CheckStorageFile(path, password, check)));
        if (keyUnknown)
            *keyUnknown = check.keyUnknown;
        return check.problems;
    }

    TTempFolder folder;
};

// Every damage that keeps the reader from a member is found and said; the file as the
// writer wrote it checks out.
TEST_F(StgWriterCheck, FindsWhatKeepsTheReaderFromAMember)
{
    // Two members with zlib: the header of 200 bytes, the members, the directory.
    const auto entry = [](std::vector<uint8_t>& bytes, int index, const std::function<void(TStgDirEntry&)>& change) {
        TMemoryStream stream(bytes);
        TStgFileHead head;
        const TResult<bool> read = ReadStgFileHead(stream, head);
        ASSERT_TRUE(Ok(read.Status()) && *read);
        TStgDirectory directory;
        ASSERT_TRUE(Ok(ReadStgDirectory(stream, head, directory)));
        TStgDirEntry changed = directory.at(static_cast<size_t>(index)).Entry;
        change(changed);
        ASSERT_TRUE(Ok(WriteStgDirEntry(stream, head, index, changed)));
        bytes = stream.Bytes();
    };
    const auto directoryAt = [](const std::vector<uint8_t>& bytes) { return size_t(200 + GetI32(bytes, 192)); };
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* problem;  // "" when the file checks out
    } cases[] = {
        {"as written", [](std::vector<uint8_t>&) {}, ""},
        {"a deleted member's bytes damaged",
         [&](std::vector<uint8_t>& b) {
             entry(b, 1, [](TStgDirEntry& e) { e.SetAttributes(saDeleted); });
             b[directoryAt(b) - 20] ^= 0xFF;
         },
         ""},
        {"too short for its header", [](std::vector<uint8_t>& b) { b.resize(150); },
         "the file (150 bytes) is too short for its header"},
        {"no signature for a version above 0x0100",
         [](std::vector<uint8_t>& b) {
             PutU16(b, 168, 0x0102);
             PutU16(b, 0, 0x1234);
         },
         "version 0x0102 needs the signature 0x7777, and the file has 0x1234"},
        {"a member header size the flags do not give", [](std::vector<uint8_t>& b) { PutI32(b, 196, 26); },
         "the header gives members a header of 26 bytes; its flags 0x0004 make it 18"},
        {"a member area past the end", [](std::vector<uint8_t>& b) { PutI32(b, 192, GetI32(b, 192) + 400); },
         "puts the directory at"},
        {"cut in the member area", [&](std::vector<uint8_t>& b) { b.resize(directoryAt(b) - 1); }, "puts the directory at"},
        {"cut in the directory", [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); },
         "the directory is cut short: it counts 2 entries, and the file ends after 1"},
        {"cut after a whole entry", [](std::vector<uint8_t>& b) { b.resize(b.size() - 145); },
         "the directory is cut short: it counts 2 entries, and the file ends after 1"},
        {"bytes after the directory", [](std::vector<uint8_t>& b) { b.push_back(0); }, "1 bytes follow the directory"},
        {"a member outside the member area",
         [&](std::vector<uint8_t>& b) { entry(b, 1, [](TStgDirEntry& e) { e.SetStoredSize(e.StoredSize() + 1); }); },
         "entry 2 (\"b.dll\"): its member (at "},
        {"a member before it", [&](std::vector<uint8_t>& b) { entry(b, 0, [](TStgDirEntry& e) { e.SetOffset(100); }); },
         "entry 1 (\"a.dll\"): its member (at 100, "},
        {"a name longer than its field", [&](std::vector<uint8_t>& b) { entry(b, 0, [](TStgDirEntry& e) { e.Bytes()[0] = 65; }); },
         "its name's length is 65; the entry holds at most 64 characters"},
        {"a damaged byte of a member", [&](std::vector<uint8_t>& b) { b[directoryAt(b) - 20] ^= 0xFF; },
         "entry 2 (\"b.dll\"): its member does not decode: "},
        {"a member's stored size the entry does not give",
         [&](std::vector<uint8_t>& b) { entry(b, 0, [](TStgDirEntry& e) { e.SetStoredSize(e.StoredSize() - 1); }); },
         "entry 1 (\"a.dll\"): its member's header gives "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems = Problems(sfZip, c.change);
        if (!*c.problem) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_FALSE(problems.empty());
        EXPECT_TRUE(Has(problems.front(), c.problem)) << problems.front();
    }
}

// Members that pass through Blowfish are decoded with a key the file takes: the password
// given, or the component setup's empty one when the file's check takes it.
TEST_F(StgWriterCheck, DecodesThroughBlowfishOnlyWithAKnownKey)
{
    const uint16_t protectedFlags = sfPassword | sfBlowFish | sfZip;
    const auto damage = [](std::vector<uint8_t>& b) { b[300] ^= 0xFF; };
    const auto none = [](std::vector<uint8_t>&) {};
    bool keyUnknown = false;
    EXPECT_TRUE(Problems(protectedFlags, none, std::nullopt, &keyUnknown).empty());
    EXPECT_TRUE(keyUnknown);
    EXPECT_TRUE(Problems(protectedFlags, damage, std::nullopt).empty());  // not decoded, not judged
    EXPECT_TRUE(Problems(protectedFlags, none, "s3cret", &keyUnknown).empty());
    EXPECT_FALSE(keyUnknown);
    const std::vector<std::string> damaged = Problems(protectedFlags, damage, "s3cret");
    ASSERT_FALSE(damaged.empty());
    EXPECT_TRUE(Has(damaged.front(), "entry 1 (\"a.dll\"): its member does not decode")) << damaged.front();
    const std::vector<std::string> wrong = Problems(protectedFlags, none, "secret");
    ASSERT_EQ(wrong.size(), 1u);  // the members are not decoded with a key the file refuses
    EXPECT_EQ(wrong.front(), "the given password does not pass the file's password check");
    // Without a check, the key given is the key.
    EXPECT_TRUE(Problems(sfBlowFish | sfZip, none, "s3cret").empty());
    EXPECT_FALSE(Problems(sfBlowFish | sfZip, none, "other").empty());
    EXPECT_TRUE(Problems(sfBlowFish | sfZip, none, std::nullopt, &keyUnknown).empty());
    EXPECT_TRUE(keyUnknown);
}

}  // namespace
