// Storage files: writer and reader round trips, header rules, passwords, compaction and
// malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "crypto/qxStream.h"
#include "pure/StorageTestSupport.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"

namespace {

// Writes storage files, opens them with TqxFileStg and compares the extracted members with the
// bytes that went in. The fixture holds a temporary folder and one reader; the parameterised
// suites run one body over tables of flags, versions, passwords or kinds of damage. Tests of
// malformed files start from a good one, change bytes at known offsets, write it back and open it.
// An open reader holds its file exclusively, so a test closes it before another reader opens the
// same path.
class StorageFileTest : public ::testing::Test {
protected:
    std::string Make(const TStgWriterOptions& options, const std::vector<TStgWriterMember>& members,
                     const std::string& name = "test.stg")
    {
        // The default name is the same on each call, so a test that makes files in a loop replaces
        // the last one, which must be closed by then.
        const std::string path = folder.File(name);
        MakeStorageFile(path, options, members);
        return path;
    }

    // A storage file with two members whose header or directory the test then spoils.
    std::string MakeTwoMembers(uint16_t flags = 0, uint16_t version = kStgVersion100)
    {
        // The members differ in size and in pattern, so bytes taken from the wrong one cannot
        // pass. Tests get the expected contents by calling PatternBytes again with the same
        // arguments.
        return Make(Options(flags, "", version), {Member("a.dll", 1, PatternBytes(3000, 1)),
                                                  Member("b.dll", 2, PatternBytes(500, 2))});
    }

    // Declared before the reader, so the folder is destroyed after it.
    TTempFolder folder;
    TqxFileStg storage;
};

// --- Round trips through the writer and the reader ---

struct TRoundTripCase {
    uint16_t flags;
    size_t size;
};

// Needs no shared fixture: each case makes its own folder and reader.
class StorageRoundTripTest : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(StorageRoundTripTest, MemberComesBackByteForByte)
{
    const TRoundTripCase& c = GetParam();
    TTempFolder folder;
    // The first half is then overwritten with runs of 100 equal bytes; the value wraps to 0 after
    // 25600 bytes.
    std::vector<uint8_t> data = PatternBytes(c.size, static_cast<uint32_t>(c.size));
    // Half of it compressible, so that zlib has work of both kinds.
    for (size_t i = 0; i < data.size() / 2; ++i)
        data[i] = static_cast<uint8_t>(i / 100);
    const std::string path = folder.File("round.stg");
    // The neighbours on both sides show whether the reader stops at the member's own bounds.
    MakeStorageFile(path, Options(c.flags, "a password"), {Member("before", 1, PatternBytes(7)),
                                                           Member("data", 2, data),
                                                           Member("after", 3, PatternBytes(30))});
    TqxFileStg storage;
    ASSERT_EQ(OpenResult(storage, path, "a password"), stgOK);
    // The size of a member's header follows from the filter flags alone, so the password flag must
    // not change it.
    EXPECT_EQ(storage.Header().MemberHeaderSize(), MemberHeaderSizeFor(MemberFilterFlags(c.flags)));
    EXPECT_EQ(Extracted(storage, 1), PatternBytes(7));
    EXPECT_EQ(Extracted(storage, 2), data);
    EXPECT_EQ(Extracted(storage, 3), PatternBytes(30));
    // Each extraction has to close the member it opened, or the count would stay above zero.
    EXPECT_EQ(storage.OpenMemberCount(), 0);
}

std::vector<TRoundTripCase> RoundTripCases()
{
    std::vector<TRoundTripCase> cases;
    const uint16_t all = sfPassword | sfBlowFish | sfZip | sfXORScrambler;
    // Six flag sets times seven sizes give 42 cases. Of the sizes only 0 and 100000 are multiples
    // of Blowfish's 8-byte block; the others, such as 13, leave a partial block at the end.
    for (uint16_t flags : {uint16_t(0), sfZip, sfBlowFish, sfXORScrambler, uint16_t(0x000E), all})
        for (size_t size : {0, 1, 13, 32764, 32765, 100000, 3 * 1024 * 1024 + 5})
            cases.push_back(TRoundTripCase{flags, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FiltersAndSizes, StorageRoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<TRoundTripCase>& info) {
                             // The test framework wants unique names of letters, digits and
                             // underscores; a case with no flags and 13 bytes becomes
                             // flags0_size13.
                             return "flags" + std::to_string(info.param.flags) + "_size" +
                                    std::to_string(info.param.size);
                         });

TEST_F(StorageFileTest, ExtractsToAFileAndOverwritesAReadOnlyTarget)
{
    const std::string path = MakeTwoMembers(0x000E);
    const std::string target = folder.File("target.dll");
    ASSERT_TRUE(WriteFileText(target, "old contents that are longer than the member"));
    // Takes the write permission from owner, group and others, so that simply opening the target
    // for writing would normally be refused.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    EXPECT_EQ(storage.ExtractMember(2, target), stgOK);
    // Compares the whole file, so anything left over from the old contents would show.
    EXPECT_EQ(FileBytes(target), PatternBytes(500, 2));
}

// Damage that still decodes to the recorded number of bytes is found at the zlib stream's end.
TEST_F(StorageFileTest, ACompressedMemberMustEndWithItsRecordedSize)
{
    const std::vector<uint8_t> data = CompressibleBytes(400000, 9);
    const struct {
        const char* what;
        size_t at;  // where 4 KB of all ones go, as a share of the file in percent
    } cases[] = {{"early", 10}, {"middle", 50}, {"late", 90}};
    for (const auto& c : cases) {
        const std::string path = folder.File(std::string(c.what) + ".stg");
        MakeStorageFile(path, Options(sfZip), {Member("grid.dll", 1, data)});
        std::vector<uint8_t> bytes = FileBytes(path);
        // A file of 100000 bytes is damaged from offset 10000, 50000 or 90000 on. The 4096 bytes
        // must fit before the file's end, which at 90 percent takes a file of at least 40960
        // bytes.
        const size_t at = bytes.size() * c.at / 100;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4096),
                  uint8_t(0xFF));
        WriteFileBytes(path, bytes);
        TqxFileStg damaged;
        // The damage lies in the member's data, so opening does not notice it; it comes out when
        // the member is decoded.
        ASSERT_EQ(OpenResult(damaged, path, ""), stgOK);
        // The failure is reported twice: as the result code, and as a stream error that says what
        // went wrong.
        EXPECT_EQ(damaged.ExtractMember(1, folder.File("out")), stgExtractFailed) << c.what;
        const TError error = TakeError();
        EXPECT_TRUE(error.Is(TErrorKind::StreamError)) << c.what << ": " << error.Message;
    }
}

TEST_F(StorageFileTest, ExtractReportsMissingIdsAndUnwritableTargets)
{
    ASSERT_EQ(OpenResult(storage, MakeTwoMembers(), ""), stgOK);
    // An unknown ID has a result of its own, apart from an extraction that was tried and failed.
    EXPECT_EQ(storage.ExtractMember(99, folder.File("x")), stgIDNotFound);
    // The target's folder does not exist, so the file cannot be created; the member must still be
    // closed, as the count below shows.
    EXPECT_EQ(storage.ExtractMember(1, folder.File("no such folder/x")), stgExtractFailed);
    EXPECT_EQ(storage.OpenMemberCount(), 0);
}

TEST_F(StorageFileTest, SharedIdExtractsTheFirstEntry)
{
    const std::string path = Make(Options(sfZip), {Member("one", 5, PatternBytes(10, 1)),
                                                   Member("two", 5, PatternBytes(10, 2))});
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    // FindById gives the index of the first entry with the ID, counted from 0, and -1 when there
    // is none. Nothing stops two members from sharing an ID.
    EXPECT_EQ(storage.FindById(5), 0);
    EXPECT_EQ(storage.FindById(6), -1);
    EXPECT_EQ(Extracted(storage, 5), PatternBytes(10, 1));
}

// --- Header rules ---

struct TVersionCase {
    uint16_t version;
    uint16_t signature;
    TStgResult result;
};

class StorageVersionTest : public StorageFileTest, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(StorageVersionTest, SignatureIsNeededFromVersion0101On)
{
    const TVersionCase& c = GetParam();
    // The file is valid as written; only the signature at offset 0 and the version at offset 168
    // are then replaced.
    const std::string path = MakeTwoMembers();
    std::vector<uint8_t> bytes = FileBytes(path);
    PutU16(bytes, 0, c.signature);
    // Versions other than 0x0101 carry no extra data, like the 0x0100 file written here.
    PutU16(bytes, 168, c.version);
    WriteFileBytes(path, bytes);
    EXPECT_EQ(OpenResult(storage, path, ""), c.result);
    // A refused file must leave the object closed, not half open.
    EXPECT_EQ(storage.IsOpen(), c.result == stgOK);
    if (c.result == stgOK) {
        EXPECT_EQ(Extracted(storage, 2), PatternBytes(500, 2));
    }
}

// Below 0x0101 any signature passes, even 0x0000. From 0x0101 on it must be 0x7777, and 0x7776,
// one less, is already refused.
INSTANTIATE_TEST_SUITE_P(Cases, StorageVersionTest,
                         ::testing::Values(TVersionCase{0x0100, 0x1234, stgOK}, TVersionCase{0x0100, 0x7777, stgOK},
                                           TVersionCase{0x00FF, 0x0000, stgOK},
                                           TVersionCase{0x0102, 0x7777, stgOK},
                                           TVersionCase{0x0102, 0x1234, stgBadHeader},
                                           TVersionCase{0x0101, 0x7776, stgBadHeader}));

TEST_F(StorageFileTest, Version0101WithRightSignatureOpens)
{
    // The writer makes this version itself, because its header has an extra length field that
    // patching the version number would not add.
    ASSERT_EQ(OpenResult(storage, MakeTwoMembers(0, kStgVersion101), ""), stgOK);
    EXPECT_EQ(Extracted(storage, 1), PatternBytes(3000, 1));
}

TEST_F(StorageFileTest, ExtraDataMovesTheMemberArea)
{
    // Length 0 still leaves the length field in place: the header then takes 200 + 4 = 204 bytes,
    // and with 12 bytes of extra data 216.
    for (size_t extraLength : {0, 12}) {
        TStgWriterOptions options = Options(sfZip, "", kStgVersion101);
        options.ExtraData = PatternBytes(extraLength, 9);
        const std::string path = Make(options, {Member("m", 1, PatternBytes(99))});
        const std::vector<uint8_t> bytes = FileBytes(path);
        EXPECT_EQ(GetI32(bytes, 200), static_cast<int32_t>(extraLength));
        EXPECT_TRUE(std::equal(options.ExtraData.begin(), options.ExtraData.end(), bytes.begin() + 204));
        TqxFileStg reader;
        ASSERT_EQ(OpenResult(reader, path, ""), stgOK);
        EXPECT_EQ(reader.HeaderSize(), 204 + static_cast<int32_t>(extraLength));
        // The first member starts right where the header ends, so the extra data moves it along.
        EXPECT_EQ(reader.Directory()[0].Entry.Offset(), 204 + static_cast<int32_t>(extraLength));
        EXPECT_EQ(Extracted(reader, 1), PatternBytes(99));
    }
}

TEST_F(StorageFileTest, DirectoryIsScrambledInTheFile)
{
    // No filter flags are set, which shows that the directory is scrambled regardless of them.
    const std::string path = Make(Options(0), {Member("visible-name", 1, PatternBytes(4))});
    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("visible-name"), std::string::npos);
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    ASSERT_EQ(storage.Directory().size(), 1u);
    EXPECT_EQ(storage.Directory()[0].Name, "visible-name");
}

TEST_F(StorageFileTest, SecondOpenOfAnOpenObjectGives9AndKeepsItOpen)
{
    const std::string path = MakeTwoMembers();
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    // The object refuses before it touches the file or its own state, so the member below can
    // still be read.
    EXPECT_EQ(OpenResult(storage, path, ""), stgAlreadyOpen);
    EXPECT_TRUE(storage.IsOpen());
    EXPECT_EQ(Extracted(storage, 2), PatternBytes(500, 2));
}

TEST_F(StorageFileTest, HoldsTheFileExclusivelyUntilClosed)
{
    const std::string path = MakeTwoMembers();
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    TqxFileStg other;
    // The refusal comes as a raised error of the operating system, not as a storage result.
    EXPECT_FALSE(other.Open(path, ""));
    const TError error = TakeError();
    EXPECT_TRUE(error.Is(TErrorKind::OSError)) << error.Message;
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(storage.Close(), stgOK);
    // The same object that failed before can be used again once the file is free.
    EXPECT_EQ(OpenResult(other, path, ""), stgOK);
}

TEST_F(StorageFileTest, ClosedObjectKeepsItsDirectoryButExtractsNothing)
{
    ASSERT_EQ(OpenResult(storage, MakeTwoMembers(), ""), stgOK);
    storage.Close();
    // The directory lives in memory and outlasts the close; extraction needs the file and fails.
    EXPECT_EQ(storage.Directory().size(), 2u);
    EXPECT_EQ(storage.ExtractMember(1, folder.File("x")), stgExtractFailed);
}

// --- Passwords ---

struct TPasswordCase {
    const char* given;
    TStgResult result;
};

class StoragePasswordTest : public StorageFileTest, public ::testing::WithParamInterface<TPasswordCase> {};

TEST_P(StoragePasswordTest, ChecksTheFirst16CharactersExactly)
{
    const std::string password = "Sixteen-Chars-Pw";  // exactly 16
    // The file is written with 24 characters, of which the first 16 are the ones that count.
    const std::string path = Make(Options(sfPassword | sfBlowFish, password + "-ignored"),
                                  {Member("m", 1, PatternBytes(77))});
    EXPECT_EQ(OpenResult(storage, path, GetParam().given), GetParam().result);
    EXPECT_EQ(storage.IsOpen(), GetParam().result == stgOK);
    if (GetParam().result == stgOK) {
        // Decoding the member shows that the Blowfish key, too, does not depend on what follows
        // the 16th character.
        EXPECT_EQ(Extracted(storage, 1), PatternBytes(77));
    }
}

// Longer text with the same first 16 characters passes; a change of case or a missing 16th
// character does not.
INSTANTIATE_TEST_SUITE_P(Cases, StoragePasswordTest,
                         ::testing::Values(TPasswordCase{"Sixteen-Chars-Pw", stgOK},
                                           TPasswordCase{"Sixteen-Chars-Pw and more", stgOK},
                                           TPasswordCase{"sixteen-chars-pw", stgWrongPassword},
                                           TPasswordCase{"Sixteen-Chars-P", stgWrongPassword},
                                           TPasswordCase{"", stgWrongPassword}));

TEST_F(StorageFileTest, ShortPasswordIsCheckedWithItsLength)
{
    const std::string path = Make(Options(sfPassword, "abc"), {Member("m", 1, PatternBytes(5))});
    // Both wrong passwords share their beginning with the right one, so the length must be part of
    // the check. A failed open leaves the object closed, ready for the next try.
    EXPECT_EQ(OpenResult(storage, path, "abcd"), stgWrongPassword);
    EXPECT_EQ(OpenResult(storage, path, "ab"), stgWrongPassword);
    EXPECT_EQ(OpenResult(storage, path, "abc"), stgOK);
}

// --- Compaction ---

class StorageCompactionTest : public StorageFileTest {
protected:
    // Three members, the middle one deleted by the writer tool's operation.
    std::string MakeWithDeletedMiddle(uint16_t flags)
    {
        // With sfCompact set, opening the file removes deleted members, so a test that wants the
        // old bytes must read them before the open.
        const std::string path = Make(Options(flags | sfCompact, "pw", kStgVersion101),
                                      {Member("first", 1, PatternBytes(40000, 1)),
                                       Member("middle", 2, PatternBytes(20000, 2)),
                                       Member("last", 3, PatternBytes(333, 3))});
        // The name is given in capitals although it is stored in small letters: the lookup ignores
        // case. Marking changes the entry and leaves the member's bytes in the file until
        // compaction.
        const TResult<bool> marked = MarkMemberDeleted(path, "MIDDLE", false);
        EXPECT_TRUE(marked) << LastError().Message;
        // The call can succeed and still mark nothing, so both the result and its value are
        // checked.
        EXPECT_TRUE(marked && *marked);
        return path;
    }

    // The raw bytes of member index of a directory: header and stored data.
    static std::vector<uint8_t> RawMember(const std::vector<uint8_t>& file, const TStgHeader& header,
                                          const TStgDirEntry& entry)
    {
        // An entry's offset points at the member's header, and its stored size leaves that header
        // out, so both lengths are added.
        const auto start = file.begin() + entry.Offset();
        return std::vector<uint8_t>(start, start + header.MemberHeaderSize() + entry.StoredSize());
    }
};

TEST_F(StorageCompactionTest, FileWithoutGapsIsNotRewritten)
{
    const std::string path = Make(Options(sfCompact | sfZip), {Member("a", 1, PatternBytes(100))});
    const std::vector<uint8_t> before = FileBytes(path);
    // An old date makes a needless rewrite or date stamp visible. The tolerance of 1e-4 days below
    // is about 9 seconds.
    SetFileDate(path, 36526.0);  // 1 January 2000
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    storage.Close();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_NEAR(FileDate(path), 36526.0, 1e-4);
}

TEST_F(StorageCompactionTest, DropsTheDeletedMemberAndStampsTheClose)
{
    const std::string path = MakeWithDeletedMiddle(sfZip | sfBlowFish | sfXORScrambler);
    // The old bytes and listing are taken before the open, because the open itself replaces the
    // contents.
    const std::vector<uint8_t> before = FileBytes(path);
    const TStgListing old = Listing(path);
    const int32_t deletedBytes = old.Head.Header.MemberHeaderSize() + old.Directory[1].Entry.StoredSize();
    SetFileDate(path, 36526.0);

    ASSERT_EQ(OpenResult(storage, path, "pw"), stgOK);
    // Two entries right after the open: compaction is done by then, not at the close.
    ASSERT_EQ(storage.Directory().size(), 2u);
    EXPECT_EQ(storage.Directory()[0].Name, "first");
    EXPECT_EQ(storage.Directory()[1].Name, "last");
    EXPECT_EQ(Extracted(storage, 1), PatternBytes(40000, 1));
    EXPECT_EQ(Extracted(storage, 3), PatternBytes(333, 3));
    EXPECT_EQ(Extracted(storage, 2), std::vector<uint8_t>());

    // Taken just before the close, which sets the file's date; 3.0 / 86400.0 allows three seconds
    // between them.
    const TDateTime closing = LocalNow();
    storage.Close();
    EXPECT_NEAR(FileDate(path), closing, 3.0 / 86400.0);

    const std::vector<uint8_t> after = FileBytes(path);
    // The file shrinks by the deleted member with its header and by one directory entry.
    EXPECT_EQ(after.size(), before.size() - size_t(deletedBytes) - kStgDirEntrySize);
    const TStgListing now = Listing(path);
    // The directory lies outside the member area, so the area loses the member's bytes but not the
    // entry's.
    EXPECT_EQ(now.Head.Header.MemberAreaSize(), old.Head.Header.MemberAreaSize() - deletedBytes);
    EXPECT_EQ(now.Head.Extra, old.Head.Extra);
    for (size_t newIndex : {0u, 1u}) {
        // The middle entry is gone, so new entries 0 and 1 are the old entries 0 and 2.
        const size_t oldIndex = newIndex == 0 ? 0 : 2;
        // Kept members are moved as stored, neither decoded nor encoded again: their raw bytes
        // match although the last one now has a lower offset.
        EXPECT_EQ(RawMember(after, now.Head.Header, now.Directory[newIndex].Entry),
                  RawMember(before, old.Head.Header, old.Directory[oldIndex].Entry));
    }
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(StorageCompactionTest, ReopenedFileNeedsNoFurtherCompaction)
{
    const std::string path = MakeWithDeletedMiddle(sfZip);
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    storage.Close();
    const std::vector<uint8_t> compacted = FileBytes(path);
    TqxFileStg again;
    // The second open finds no gap and must leave the bytes exactly as the first one made them.
    ASSERT_EQ(OpenResult(again, path, ""), stgOK);
    again.Close();
    EXPECT_EQ(FileBytes(path), compacted);
}

// Sizes from the file that cannot describe a compacted copy: the file stays as it is.
TEST_F(StorageCompactionTest, ImpossibleSizesLeaveTheFileUntouched)
{
    const std::function<void(TStgDirEntry&)> spoilers[] = {
        [](TStgDirEntry& last) { last.SetStoredSize(1 << 30); },
        [](TStgDirEntry& last) { last.SetOffset(-1); },
        // Unnamed entries count in the sum but are not copied.
        [](TStgDirEntry& last) { last.SetName(""), last.SetStoredSize(-100000); },
    };
    for (const auto& spoil : spoilers) {
        const std::string path = MakeWithDeletedMiddle(0);
        // Entry 2 is the last member, which compaction would have to move into the gap.
        RewriteEntry(path, 2, spoil);
        const std::vector<uint8_t> before = FileBytes(path);
        // The sizes are checked before anything is written, which is why the bytes below are
        // unchanged.
        EXPECT_EQ(OpenResult(storage, path, "pw"), stgBadHeader);
        EXPECT_FALSE(storage.IsOpen());
        EXPECT_EQ(FileBytes(path), before);
    }
}

// --- Malformed files ---

TEST_F(StorageFileTest, FileShorterThanItsHeaderGives7)
{
    // 199 is one byte less than the fixed header of 200.
    for (size_t length : {0, 1, 199}) {
        const std::string path = folder.File("short.stg");
        WriteFileBytes(path, std::vector<uint8_t>(length, 0));
        EXPECT_EQ(OpenResult(storage, path, ""), stgBadHeader) << length;
        EXPECT_FALSE(storage.IsOpen());
    }
}

TEST_F(StorageFileTest, ExtraLengthThatCannotBeReadGives7)
{
    // Negative lengths must not move the header's end backwards: -204 would put it at 204 - 204 =
    // 0. The large ones reach far past the end of this file of a few thousand bytes.
    for (int32_t extraLength : {-1, -204, 1 << 30, 1000000}) {
        const std::string path = MakeTwoMembers(0, kStgVersion101);
        std::vector<uint8_t> bytes = FileBytes(path);
        PutI32(bytes, 200, extraLength);
        WriteFileBytes(path, bytes);
        EXPECT_EQ(OpenResult(storage, path, ""), stgBadHeader) << extraLength;
    }
    const std::string cut = MakeTwoMembers(0, kStgVersion101);
    std::vector<uint8_t> bytes = FileBytes(cut);
    // Cuts the file inside the four-byte length field, which starts at offset 200.
    bytes.resize(202);
    WriteFileBytes(cut, bytes);
    EXPECT_EQ(OpenResult(storage, cut, ""), stgBadHeader);
}

TEST_F(StorageFileTest, DirectoryOutsideTheFileIsEmpty)
{
    // The directory is looked for at 200 plus this size: -201 gives -1, just before the file, and
    // 0x7FFFFFFF makes a sum that no longer fits in 32 bits.
    for (int32_t areaSize : {-1000, -201, 1 << 30, 0x7FFFFFFF}) {
        const std::string path = MakeTwoMembers();
        std::vector<uint8_t> bytes = FileBytes(path);
        PutI32(bytes, 192, areaSize);
        WriteFileBytes(path, bytes);
        // A directory that cannot be found is no reason to refuse the file: it opens with no
        // members.
        ASSERT_EQ(OpenResult(storage, path, ""), stgOK) << areaSize;
        EXPECT_TRUE(storage.Directory().empty());
        // Frees the file and the object for the next round.
        storage.Close();
    }
}

TEST_F(StorageFileTest, DirectoryCountBeyondTheFileKeepsTheWholeEntries)
{
    const std::string path = MakeTwoMembers();
    std::vector<uint8_t> bytes = FileBytes(path);
    // The directory ends the file: a count of four bytes, then the entries. The position is worked
    // out before the resize below, which moves the end.
    const size_t countAt = bytes.size() - 4 - 2 * kStgDirEntrySize;
    uint8_t count[4] = {0xFF, 0xFF, 0xFF, 0x7F};  // the largest count, scrambled below
    // The directory is scrambled from its first byte, so the count has to go in scrambled too, by
    // a scrambler that has processed nothing yet.
    TXORScrambler().Scramble(count, 4);
    std::copy(count, count + 4, bytes.begin() + long(countAt));
    bytes.resize(bytes.size() - 100);  // the second entry is cut
    WriteFileBytes(path, bytes);
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    // The count promises far more entries than there are bytes; reading stops at the first one
    // that is not whole and keeps those before it.
    ASSERT_EQ(storage.Directory().size(), 1u);
    EXPECT_EQ(Extracted(storage, 1), PatternBytes(3000, 1));
}

TEST_F(StorageFileTest, NegativeCountGivesAnEmptyDirectory)
{
    const std::string path = MakeTwoMembers();
    std::vector<uint8_t> bytes = FileBytes(path);
    // Lowest byte first, this is 0xFFFFFFFE, which is -2 as a signed number.
    uint8_t count[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    TXORScrambler().Scramble(count, 4);
    std::copy(count, count + 4, bytes.end() - 4 - 2 * kStgDirEntrySize);
    WriteFileBytes(path, bytes);
    ASSERT_EQ(OpenResult(storage, path, ""), stgOK);
    EXPECT_TRUE(storage.Directory().empty());
}

// The bytes of a storage file whose reads fail from one position on, as a disk that fails.
class TFailingFile : public TMemoryStream {
public:
    TFailingFile(std::vector<uint8_t> bytes, int64_t failFrom) : TMemoryStream(std::move(bytes)), failFrom_(failFrom) {}

    TResult<int32_t> Read(void* buffer, int32_t count) override
    {
        // A read that would go past the limit fails as a whole and delivers no part. With the
        // limit at 100, a read of 100 bytes from the start works and one of 101 fails.
        if (*Position() + count > failFrom_)
            return Raise(TErrorKind::OSError, "Cannot read file \"test.stg\" (5: Input/output error.)", 5);
        return TMemoryStream::Read(buffer, count);
    }

private:
    int64_t failFrom_;
};

// A file too short for its records holds no storage file, but one that cannot be read is a
// failure of its own, never taken for a bad header or an empty directory.
TEST_F(StorageFileTest, ReadFailuresAreNoBadHeaderOrEmptyDirectory)
{
    const std::vector<uint8_t> bytes = FileBytes(MakeTwoMembers(0, kStgVersion101));
    TStgFileHead head;
    TMemoryStream cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 150));
    // A starting position other than 0 shows whether the failed attempt puts it back.
    ASSERT_TRUE(cut.SetPosition(40));
    const TResult<bool> read = ReadStgFileHead(cut, head);
    ASSERT_TRUE(read);
    // Too short is an answer, not an error: the call succeeds and its value is false.
    EXPECT_FALSE(*read);
    EXPECT_EQ(cut.Position(), 40);

    // The limit lies inside the fixed header, so the head cannot be read although the bytes are
    // long enough.
    TFailingFile headUnreadable(bytes, 100);
    EXPECT_FALSE(ReadStgFileHead(headUnreadable, head));
    EXPECT_TRUE(LastError().Is(TErrorKind::OSError));
    EXPECT_EQ(LastError().Code, 5u);
    // Clears the way for the directory's error, so that the checks below cannot be met by this
    // one.
    DiscardError();

    // The last 10 bytes belong to the second entry, so the head still reads well and the failure
    // comes in the directory.
    TFailingFile directoryUnreadable(bytes, int64_t(bytes.size()) - 10);
    const TResult<bool> readDespite = ReadStgFileHead(directoryUnreadable, head);
    ASSERT_TRUE(readDespite);
    ASSERT_TRUE(*readDespite);
    TStgDirectory directory;
    // An entry that is missing from a short file would just be dropped, but one that cannot be
    // read fails the whole directory.
    EXPECT_FALSE(ReadStgDirectory(directoryUnreadable, head, directory));
    EXPECT_TRUE(LastError().Is(TErrorKind::OSError));
    EXPECT_EQ(LastError().Message, "Cannot read file \"test.stg\" (5: Input/output error.)");
}

// Entry and member header fields that point outside the file or the stored data make that
// member fail, never the reader or the other members.
enum class TSpoil { OffsetBeyondEnd, NegativeOffset, OffsetAtTheLastBytes, PlainSizeHuge, StoredSizeSmall, StoredSizeNegative };

class StorageBadEntryTest : public StorageFileTest, public ::testing::WithParamInterface<TSpoil> {
protected:
    // Damages the second member in one way, either in its directory entry or in the header in
    // front of its data.
    void Spoil(const std::string& path, TSpoil spoil)
    {
        const TStgListing listing = Listing(path);
        const size_t memberStart = static_cast<size_t>(listing.Directory[1].Entry.Offset());
        // The plain size sits in the last eight bytes of the member's header, whose length depends
        // on the file's flags.
        const size_t topHeader = memberStart + static_cast<size_t>(listing.Head.Header.MemberHeaderSize()) - 8;
        std::vector<uint8_t> bytes = FileBytes(path);
        const int32_t fileSize = static_cast<int32_t>(bytes.size());
        switch (spoil) {
        // The cases that change the entry write the file themselves and return. Going on to the
        // write at the end would put the old bytes back and undo the damage.
        case TSpoil::OffsetBeyondEnd: return RewriteEntry(path, 1, [](TStgDirEntry& e) { e.SetOffset(1 << 30); });
        case TSpoil::NegativeOffset: return RewriteEntry(path, 1, [](TStgDirEntry& e) { e.SetOffset(-5000); });
        case TSpoil::OffsetAtTheLastBytes:
            // Only four bytes follow this offset, fewer than a member's header needs.
            return RewriteEntry(path, 1, [fileSize](TStgDirEntry& e) { e.SetOffset(fileSize - 4); });
        case TSpoil::PlainSizeHuge: PutI32(bytes, topHeader, 0x7FFFFFF0); break;
        // The member's own header holds its stored size at offset 6, which now contradicts the
        // directory entry.
        case TSpoil::StoredSizeSmall: PutI32(bytes, memberStart + 6, 3); break;
        case TSpoil::StoredSizeNegative: PutI32(bytes, memberStart + 6, -8); break;
        }
        WriteFileBytes(path, bytes);
    }
};

TEST_P(StorageBadEntryTest, MemberFailsWith1)
{
    for (uint16_t flags : {uint16_t(0), sfZip, sfBlowFish, sfXORScrambler, uint16_t(0x000E)}) {
        const std::string path = MakeTwoMembers(flags);
        Spoil(path, GetParam());
        TqxFileStg reader;
        // Opening does not look at the members' offsets and headers, so the damage first shows on
        // extraction.
        ASSERT_EQ(OpenResult(reader, path, ""), stgOK);
        EXPECT_EQ(reader.ExtractMember(2, folder.File("out")), stgExtractFailed) << "flags " << flags;
        DiscardError();  // the failure's error is for a caller that reports it
        // The failing path, too, must close the member it had begun to open.
        EXPECT_EQ(reader.OpenMemberCount(), 0);
        // The same reader still delivers the undamaged member after the failure.
        EXPECT_EQ(Extracted(reader, 1), PatternBytes(3000, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageBadEntryTest,
                         ::testing::Values(TSpoil::OffsetBeyondEnd, TSpoil::NegativeOffset,
                                           TSpoil::OffsetAtTheLastBytes, TSpoil::PlainSizeHuge,
                                           TSpoil::StoredSizeSmall, TSpoil::StoredSizeNegative));

}  // namespace
