// The handle-based access functions of storage files.
#include <gtest/gtest.h>

#include "pure/StorageTestSupport.h"
#include "rtl/Errors.h"
#include "rtl/FileSystem.h"
#include "storage/qxStgImp.h"

namespace {

// The result of an StgOpen that must not fail.
TStgResult StgOpenResult(const char* fileName, const char* password, TStgHandle& handle)
{
    const TResult<TStgResult> result = StgOpen(fileName, password, handle);
    if (!result)
        ADD_FAILURE() << "opening " << fileName << " failed: " << LastError().Message;
    // ADD_FAILURE records the failure but does not stop the test, so the caller still needs a
    // value to compare.
    return result ? *result : kOpenFailed;
}

// Fills the fields the system carries but never reads, with values that tell them apart.
void PutAux(uint8_t* entry)
{
    // Lowest byte first: these four bytes read back as 0x11223344, and the two at 81 and 82 as
    // 0x5566.
    const uint8_t aux1[4] = {0x44, 0x33, 0x22, 0x11};
    std::copy(aux1, aux1 + 4, entry + 73);
    entry[81] = 0x66;
    entry[82] = 0x55;
    // Three runs of eight bytes, each with its own value, so that a record that swaps two of the
    // fields shows it.
    std::fill(entry + 85, entry + 93, 0x33);
    std::fill(entry + 93, entry + 101, 0x44);
    std::fill(entry + 101, entry + 109, 0x55);
}

// Gives each test a file with three members and one handle that TearDown closes. The members'
// attributes differ, so a search mask can tell them apart.
class StorageAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.File("comp.stg");
        MakeStorageFile(path, Options(sfZip | sfXORScrambler),
                         {Member("readme.txt", 1, PatternBytes(10, 1), 0x0001),
                          Member("Comp.DLL", 2, PatternBytes(2000, 2)),
                          Member("other.dll", 3, PatternBytes(30, 3), 0x0201)});
    }

    void TearDown() override
    {
        // Zero stands for no open handle. A test that closes the handle itself must set it back to
        // 0, or it would be closed a second time here.
        if (handle)
            StgClose(handle);
    }

    // Searches with a name and an attribute mask together. The caller has to pass the record to
    // StgFindClose afterwards, also when nothing matched.
    TStgResult Find(const std::string& name, uint32_t mask, TStgSearchRecord& record)
    {
        TStgSearchTemplate search;
        search.Name = name;
        search.Mask = mask;
        return StgFindFirst(handle, &search, record);
    }

    TTempFolder folder;
    std::string path;
    TStgHandle handle = 0;
};

TEST_F(StorageAccessTest, FindsByNameInAnyCaseAndExtracts)
{
    ASSERT_EQ(StgOpenResult(path.c_str(), nullptr, handle), stgOK);
    TStgSearchRecord record;
    ASSERT_EQ(Find("COMP.dll", saComponentFile, record), stgOK);
    EXPECT_EQ(record.Name, "Comp.DLL");
    EXPECT_EQ(record.ID, 2);
    EXPECT_EQ(record.Attributes, saComponentFile);
    ASSERT_TRUE(record.State);
    // Index counts directory entries from 0, while the IDs here were given from 1: the second
    // member has ID 2 and index 1.
    EXPECT_EQ(record.State->Index, 1);
    EXPECT_EQ(StgFindClose(handle, record), stgOK);
    EXPECT_FALSE(record.State);

    // Extraction goes by ID and needs no open search: the record was closed above, and its ID
    // still serves.
    const std::string target = folder.File("Comp.DLL");
    EXPECT_EQ(StgExtract(handle, record.ID, target.c_str()), stgOK);
    EXPECT_EQ(FileBytes(target), PatternBytes(2000, 2));
    EXPECT_EQ(StgExtract(handle, 42, target.c_str()), stgIDNotFound);
}

// The id is compared only when result is stgOK; the cases without a match leave it 0.
struct TSearchCase {
    const char* name;
    uint32_t mask;
    TStgResult result;
    int32_t id;
};

class StorageSearchTest : public StorageAccessTest, public ::testing::WithParamInterface<TSearchCase> {};

TEST_P(StorageSearchTest, MatchesNameAndMask)
{
    const TSearchCase& c = GetParam();
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
    TStgSearchRecord record;
    EXPECT_EQ(Find(c.name, c.mask, record), c.result);
    ASSERT_TRUE(record.State);  // also without a match
    // Without a match the record's ID means nothing, and the search state shows index -1 instead.
    if (c.result == stgOK)
        EXPECT_EQ(record.ID, c.id);
    else
        EXPECT_EQ(record.State->Index, -1);
    EXPECT_EQ(StgFindClose(handle, record), stgOK);
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageSearchTest,
                         ::testing::Values(TSearchCase{"readme.txt", 0x0200, stgNoMatch, 0},
                                           TSearchCase{"README.TXT", 0x0001, stgOK, 1},
                                           TSearchCase{"", 0x0200, stgOK, 2},
                                           TSearchCase{"", 0x0001, stgOK, 1},
                                           TSearchCase{"", 0x10200, stgOK, 2},
                                           TSearchCase{"", 0x10000, stgNoMatch, 0},
                                           TSearchCase{"comp.dll", 0, stgNoMatch, 0},
                                           TSearchCase{"comp.dl", 0xFFFF, stgNoMatch, 0},
                                           TSearchCase{"other.dll", 0x0200, stgOK, 3}));

TEST_F(StorageAccessTest, WithoutTemplateTheFirstEntryMatches)
{
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
    TStgSearchRecord record;
    ASSERT_EQ(StgFindFirst(handle, nullptr, record), stgOK);
    EXPECT_EQ(record.ID, 1);
    // The state records that no template was given, rather than holding an empty one.
    EXPECT_FALSE(record.State->Template);
    StgFindClose(handle, record);
}

TEST_F(StorageAccessTest, RecordTakesTheAuxFieldsInItsOwnOrder)
{
    // Only the fields that PutAux fills change. The entry is read again after the rewrite, so that
    // the stored size is compared with what the file now holds.
    RewriteEntry(path, 0, [](TStgDirEntry& entry) { PutAux(entry.Bytes()); });
    const TStgDirEntry entry = Listing(path).Directory[0].Entry;
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
    TStgSearchRecord record;
    ASSERT_EQ(StgFindFirst(handle, nullptr, record), stgOK);
    EXPECT_EQ(record.Aux1, 0x11223344);
    EXPECT_EQ(record.Aux2, 0x5566);
    EXPECT_EQ(record.StoredSize, entry.StoredSize());
    EXPECT_EQ(ToHex(record.Aux3, 8), "3333333333333333");
    EXPECT_EQ(ToHex(record.Aux4, 8), "4444444444444444");
    EXPECT_EQ(ToHex(record.Aux5, 8), "5555555555555555");
    StgFindClose(handle, record);
}

TEST_F(StorageAccessTest, EmptyDirectoryFindsNothingButNeedsFindClose)
{
    const std::string empty = folder.File("empty.stg");
    MakeStorageFile(empty, Options(0), {});
    ASSERT_EQ(StgOpenResult(empty.c_str(), "", handle), stgOK);
    TStgSearchRecord record;
    EXPECT_EQ(StgFindFirst(handle, nullptr, record), stgNoMatch);
    // Finding nothing still creates a search state, and StgFindClose is what clears it.
    EXPECT_TRUE(record.State);
    EXPECT_EQ(StgFindClose(handle, record), stgOK);
    EXPECT_FALSE(record.State);
}

TEST_F(StorageAccessTest, OpenReportsMissingFilesBadHeadersAndPasswords)
{
    // A value no open has returned: if it is still there after a failed open, the handle was not
    // written.
    TStgHandle untouched = 777;
    EXPECT_EQ(StgOpenResult(folder.File("missing.stg").c_str(), "", untouched), stgFileNotFound);
    EXPECT_EQ(untouched, 777u);

    std::vector<uint8_t> bytes = FileBytes(path);
    // Version 0x0101 makes the signature count; with an older version the wrong value at offset 0
    // would be let through.
    PutU16(bytes, 168, kStgVersion101);
    PutU16(bytes, 0, 0x1234);
    const std::string bad = folder.File("bad.stg");
    WriteFileBytes(bad, bytes);
    EXPECT_EQ(StgOpenResult(bad.c_str(), "", untouched), stgBadHeader);

    const std::string locked = folder.File("locked.stg");
    MakeStorageFile(locked, Options(sfPassword, "secret"), {});
    EXPECT_EQ(StgOpenResult(locked.c_str(), nullptr, untouched), stgWrongPassword);
    EXPECT_EQ(untouched, 777u);
    // Nothing stays open after a failed open: the file can be opened again at once.
    EXPECT_EQ(StgOpenResult(locked.c_str(), "secret", handle), stgOK);

    const std::string emptyPassword = folder.File("empty-password.stg");
    MakeStorageFile(emptyPassword, Options(sfPassword, ""), {});
    TStgHandle second = 0;
    EXPECT_EQ(StgOpenResult(emptyPassword.c_str(), nullptr, second), stgOK);
    // TearDown knows only the fixture's handle, so this one is closed here.
    EXPECT_EQ(StgClose(second), stgOK);
}

TEST_F(StorageAccessTest, ClosedOrMadeUpHandlesGive4)
{
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
    const TStgHandle closed = handle;
    EXPECT_EQ(StgCheckHandle(closed), stgOK);
    EXPECT_EQ(StgClose(closed), stgOK);
    // Keeps TearDown from closing the handle again.
    handle = 0;
    // A new object never takes over an old handle.
    TStgHandle reopened = 0;
    ASSERT_EQ(StgOpenResult(path.c_str(), "", reopened), stgOK);
    EXPECT_NE(reopened, closed);

    // A handle that was valid once, the zero handle and one that was never given out must all be
    // refused alike.
    for (TStgHandle bad : {closed, TStgHandle(0), TStgHandle(0xDEADBEEF)}) {
        TStgSearchRecord record;
        EXPECT_EQ(StgCheckHandle(bad), stgInvalidHandle);
        EXPECT_EQ(StgClose(bad), stgInvalidHandle);
        EXPECT_EQ(StgFindFirst(bad, nullptr, record), stgInvalidHandle);
        // A refused search leaves no state behind, unlike one that merely finds nothing.
        EXPECT_FALSE(record.State);
        EXPECT_EQ(StgFindClose(bad, record), stgInvalidHandle);
        EXPECT_EQ(StgExtract(bad, 1, folder.File("x").c_str()), stgInvalidHandle);
    }
    // The handle is checked before the target is created, so the refused extractions leave no
    // file.
    EXPECT_FALSE(FileExists(folder.File("x")));
    EXPECT_EQ(StgClose(reopened), stgOK);
}

TEST_F(StorageAccessTest, CloseReleasesTheFile)
{
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
    TStgHandle second = 0;
    // Called directly, because StgOpenResult would count the expected failure as a failed test. A
    // file in use comes back as a raised error, not as a TStgResult.
    EXPECT_FALSE(StgOpen(path.c_str(), "", second));
    const TError error = TakeError();
    EXPECT_TRUE(error.Is(TErrorKind::OSError)) << error.Message;
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(StgClose(handle), stgOK);
    handle = 0;
    // Opening succeeds only if the close let go of the file; TearDown closes this new handle.
    ASSERT_EQ(StgOpenResult(path.c_str(), "", handle), stgOK);
}

}  // namespace
