// The component description: the INI reader, entries, versions and the checks of a
// component's files, on a machine the test makes up.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "components/CompSetup.h"
#include "components/ProfileText.h"
#include "crypto/Sha256.h"
#include "pure/CompProfileCases.h"
#include "pure/CompTestSupport.h"
#include "pure/StorageTestSupport.h"
#include "rtl/FileSystem.h"
#include "storage/qxStgImp.h"
#include "support/TestSupport.h"

namespace {

// Each parameter is a TProfileCase from ProfileCases(), so a new reading rule is covered by adding
// a case to that list. The test body stays the same for all of them.
class CompProfileTextTest : public ::testing::TestWithParam<TProfileCase> {};

TEST_P(CompProfileTextTest, GivesTheSystemsValue)
{
    const TProfileCase& c = GetParam();
    // The fallback is the empty string here, so a case expecting "" cannot tell a key without a
    // value from one with an empty value. The next test covers that difference with the fallback
    // "fb".
    EXPECT_EQ(TProfileText(c.text).ReadString(c.section, c.key, ""), c.value) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompProfileTextTest, ::testing::ValuesIn(ProfileCases()));

TEST(CompProfileText, FallbackOnlyWhenTheKeyHasNoValue)
{
    // "NoValue" has no equals sign and "Empty" has one with nothing behind it. The first counts as
    // absent and gives the fallback, the second is a real, empty value.
    const TProfileText ini("[S]\r\nNoValue\r\nEmpty=\r\n");
    EXPECT_EQ(ini.ReadString("S", "NoValue", "fb"), "fb");
    EXPECT_EQ(ini.ReadString("S", "Empty", "fb"), "");
    EXPECT_EQ(ini.ReadString("S", "Missing", "fb"), "fb");
    // The length limit holds for the fallback too and keeps one place back: with a limit of 2,
    // "fb" comes out as "f".
    EXPECT_EQ(ini.ReadString("S", "Missing", "fb", 2), "f");
}

struct TVersionCase {
    const char* text;
    TFileVersion version;
};

class CompParseVersionTest : public ::testing::TestWithParam<TVersionCase> {};

TEST_P(CompParseVersionTest, TakesFourNumbers)
{
    TFileVersion v{9, 9, 9, 9};
    ASSERT_TRUE(ParseVersion(GetParam().text, v)) << LastError().Message;
    const TFileVersion e = GetParam().version;
    // Putting the four numbers into vectors compares them in one step and prints all of them when
    // one differs.
    EXPECT_EQ(std::vector<int>({v.Major, v.Minor, v.Release, v.Build}),
              std::vector<int>({e.Major, e.Minor, e.Release, e.Build}))
        << GetParam().text;
}

// A number is reduced to 16 bits and not refused: 65537 is 65536 + 1 and gives 1, and -1 gives
// 65535. Blanks before a number are accepted, while the next test shows that a blank after the
// last one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompParseVersionTest,
    ::testing::Values(TVersionCase{"1.5.0.0", {1, 5, 0, 0}}, TVersionCase{"2.10.300.4000", {2, 10, 300, 4000}},
                      TVersionCase{"1.2.3", {0, 0, 0, 0}},  // fewer than three dots: 0.0.0.0
                      TVersionCase{"", {0, 0, 0, 0}}, TVersionCase{"7", {0, 0, 0, 0}},
                      TVersionCase{"65537.1.1.1", {1, 1, 1, 1}},  // the low 16 bits
                      TVersionCase{"-1.0.0.0", {65535, 0, 0, 0}}, TVersionCase{" 1. 2.3.4", {1, 2, 3, 4}}));

TEST(CompParseVersion, TextThatIsNoNumberFailsNamingIt)
{
    for (const char* text : {"1.x.0.0", "1.2.3.4.5", "1..2.3", "1.2.3.4 ", "$1.0.0.0", "1.2.3."}) {
        TFileVersion version{7, 7, 7, 7};
        EXPECT_FALSE(ParseVersion(text, version)) << text << " was taken as a version";
        const TError error = TakeError();
        EXPECT_EQ(error.Kind, TErrorKind::DescriptionError) << text;
        EXPECT_NE(error.Message.find(std::string("\"") + text + "\""), std::string::npos) << error.Message;
        // A caller may keep using its old version after a failure, since a refused text leaves the
        // 7 set above in place.
        EXPECT_EQ(version.Major, 7) << "a refused text changed the version: " << text;
    }
}

TEST(CompVersionSatisfies, ComparesAsVersionsAndTakesMajorZeroAsAnyVersion)
{
    struct {
        TFileVersion found, required;
        bool satisfies;
    } const cases[] = {
        {{1, 5, 0, 0}, {1, 5, 0, 0}, true},  {{2, 0, 0, 0}, {1, 5, 0, 0}, true},
        {{1, 4, 9, 9}, {1, 5, 0, 0}, false}, {{1, 5, 0, 1}, {1, 5, 0, 0}, true},
        {{1, 5, 0, 0}, {1, 5, 0, 1}, false}, {{0, 9, 0, 0}, {9, 9, 9, 9}, true},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, true},  {{65535, 0, 0, 0}, {1, 65535, 65535, 65535}, true},
        {{1, 0, 0, 0}, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionSatisfies(c.found, c.required), c.satisfies)
            << c.found.Major << "." << c.found.Minor << "." << c.found.Release << "." << c.found.Build << " for "
            << c.required.Major << "." << c.required.Minor << "." << c.required.Release << "." << c.required.Build;
}

TEST(CompDescriptionInteger, DecimalOrHexadecimalElseZero)
{
    // The whole text must be a number, so "12abc" gives 0 and not 12. A value too large for 32
    // bits, such as 99999999999, also gives 0 and is not cut to the maximum. "0X1f" is 16 + 15 =
    // 31.
    const std::map<std::string, int32_t> cases = {{"0x400", 1024}, {"0X1f", 31}, {"12", 12},  {"-3", -3},
                                                  {"12abc", 0},    {"", 0},      {"0x", 0},   {"$10", 0},
                                                  {"0x-1", 0},     {"abc", 0},   {"99999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionInteger(c.first), c.second) << c.first;
}

// A machine with files of given versions; a version of 0.0.0.0 is a file without one.
class TFakeMachine : public TFileProbe {
public:
    // The lookup is by the exact text of the path, letter case included, so a test must list a
    // file just as its entry spells it after expansion.
    bool Exists(const std::string& path) const override { return files.count(path) != 0; }
    TFileVersion Version(const std::string& path) const override
    {
        ++versionReads;
        // at() throws for a path that is not listed, so code that asks for the version of a file
        // that does not exist makes the test fail.
        return files.at(path);
    }
    std::map<std::string, TFileVersion> files;
    // Version() is const, as the probe's interface demands, so the counter must be mutable to be
    // raised there.
    mutable int versionReads = 0;
};

// The entry of a file, loaded with the expander given.
TCompSetupFile FileEntry(const std::string& entry, const TPathExpander& expand = Unchanged)
{
    TCompSetupFile file;
    // ASSERT_TRUE would return without a value, which a function returning a file cannot do.
    // EXPECT_TRUE records the failure and the caller still gets the file.
    EXPECT_TRUE(file.Load(entry, expand)) << LastError().Message;
    return file;
}

// The test's marked expansion, which shows what went through the expander.
TStatus Marked(const std::string& text, std::string& expanded)
{
    // The mark is visible even on an empty text, which becomes "!". A test can thus tell a path
    // that was expanded from one that was passed on as it stood.
    expanded = text + "!";
    return TStatus::Success();
}

TEST(CompSetupFile, SplitsAtTheFirstCommaAndExpandsOnlyThePath)
{
    // The brackets enclose exactly what the expander was given, here the text before the first
    // comma. Everything after it, further commas included, becomes the version, so a path in an
    // entry cannot hold a comma.
    const TCompSetupFile file = FileEntry("<SystemDir>\\a,b.dll,1.0.0.0", [](const std::string& t, std::string& out) {
        out = "[" + t + "]";
        return TStatus::Success();
    });
    EXPECT_EQ(file.Path, "[<SystemDir>\\a]");
    EXPECT_EQ(file.Version, "b.dll,1.0.0.0");
    const TCompSetupFile plain = FileEntry("C:\\x.dll");
    EXPECT_EQ(plain.Path, "C:\\x.dll");
    EXPECT_EQ(plain.Version, "");
    // The blank after the comma stays in the version text. It does no harm later, because
    // ParseVersion accepts blanks before a number.
    EXPECT_EQ(FileEntry("C:\\x.dll, 1.0.0.0").Version, " 1.0.0.0");
    // A version text is cut at 4096 characters: of the 5000 digits given, the rest is dropped
    // without an error.
    EXPECT_EQ(FileEntry("x," + std::string(5000, '1')).Version.size(), 4096u);
}

// An expander that cannot expand (a macro whose registry value cannot be read).
TStatus Unexpandable(const std::string& text, std::string& expanded)
{
    // The expanded text is left untouched, so a caller has only the failed status to go by. The 5
    // is the system's error code, which must arrive unchanged in TError::Code.
    return Raise(TErrorKind::OSError, "Cannot expand \"" + text + "\"", 5);
}

TEST(CompSetupFile, AnExpansionThatFailsIsTheFailureOfTheEntry)
{
    TCompSetupFile file;
    EXPECT_FALSE(file.Load("<ProgramFilesDir>\\a.dll,1.0.0.0", Unexpandable));
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::OSError);
    EXPECT_EQ(error.Code, 5u);
    EXPECT_EQ(error.Message, "Cannot expand \"<ProgramFilesDir>\\a.dll\"");
}

struct TPresenceCase {
    const char* what;
    const char* entry;
    bool present;
};

class CompSetupFilePresenceTest : public ::testing::TestWithParam<TPresenceCase> {};

TEST_P(CompSetupFilePresenceTest, DecidesByExistenceAndVersion)
{
    TFakeMachine machine;
    machine.files = {{"C:\\v2.dll", {2, 0, 0, 0}},
                     {"C:\\v15.dll", {1, 5, 0, 0}},
                     {"C:\\v1499.dll", {1, 4, 9, 9}},
                     {"C:\\v09.dll", {0, 9, 0, 0}},
                     {"C:\\none.dll", {0, 0, 0, 0}},
                     {"C:\\there.inf", {0, 0, 0, 0}}};
    TCompSetupFile file = FileEntry(GetParam().entry);
    EXPECT_EQ(Present(file, machine), GetParam().present) << GetParam().what;
    // The file counts as evaluated after either verdict, also for an empty path, and the verdict
    // is then kept.
    EXPECT_TRUE(file.Evaluated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompSetupFilePresenceTest,
    ::testing::Values(TPresenceCase{"missing file", "C:\\gone.dll,1.0.0.0", false},
                      TPresenceCase{"missing file without version", "C:\\gone.dll", false},
                      TPresenceCase{"any version when none is asked", "C:\\v1499.dll", true},
                      TPresenceCase{"same version", "C:\\v15.dll,1.5.0.0", true},
                      TPresenceCase{"newer major satisfies", "C:\\v2.dll,1.5.0.0", true},
                      TPresenceCase{"older build does not", "C:\\v1499.dll,1.5.0.0", false},
                      TPresenceCase{"major 0 satisfies anything", "C:\\v09.dll,9.9.9.9", true},
                      TPresenceCase{"no version resource satisfies", "C:\\none.dll,1.5.0.0", true},
                      TPresenceCase{"0.0.0.0 always needs setup", "C:\\v2.dll,0.0.0.0", false},
                      TPresenceCase{"two dots stand for 0.0.0.0", "C:\\v1499.dll,1.2.3", true},
                      TPresenceCase{"an .inf file is present unseen", "C:\\gone.INF", true},
                      TPresenceCase{"an .inf file with 0.0.0.0 is not", "C:\\there.inf,0.0.0.0", false},
                      TPresenceCase{"an empty path is never present", "", false}));

TEST(CompSetupFile, KeepsItsFirstVerdict)
{
    TFakeMachine machine;
    TCompSetupFile file = FileEntry("C:\\a.dll,1.0.0.0");
    EXPECT_FALSE(Present(file, machine));
    // The file now exists with the very version asked for, but the entry still answers from its
    // first look. Seeing the change takes a newly loaded entry.
    machine.files["C:\\a.dll"] = {1, 0, 0, 0};
    EXPECT_FALSE(Present(file, machine));
    // A missing file is settled by Exists() alone, so its version is not read in the first call,
    // nor in the second, which only repeats the verdict.
    EXPECT_EQ(machine.versionReads, 0);
}

TStatus TryLoad(const std::string& description, const std::string& names, TComponentList& components)
{
    TStringList list;
    // SetText makes one name of each line. The order of the names is the order of the components,
    // on which the tests rely when they index the list.
    list.SetText(names);
    return LoadComponentList(description, list, Marked, components);
}

TComponentList Load(const std::string& description, const std::string& names)
{
    TComponentList components;
    EXPECT_TRUE(TryLoad(description, names, components)) << LastError().Message;
    return components;
}


TEST(CompLoadComponents, ReadsEveryKeyExpandingOnlyThePaths)
{
    const TComponentList components =
        Load("[Grid]\r\nDescription=The grid\r\nWebAddress=http://x/<TempDir>/grid.stg\r\n"
             "LocalAddress=<TempDir>\\grid.stg\r\nFileCount=2\r\nWebSize=0x400\r\n"
             "OnDone.Command=<WindowsDir>\\reg.exe\r\nOnDone.Param=<TempDir> /s\r\nOnDone.InfFile=<TempDir>\\g.inf\r\n"
             "File1=<SystemDir>\\grid.ocx,1.5.0.0\r\nFile2=<SystemDir>\\grid.inf\r\nFile3=ignored\r\n",
             "Grid\r\nMissing\r\n");
    // A name without a section still gives a component, with empty values and no files. The list
    // therefore has one entry for each name, and an index into the names fits the components too.
    ASSERT_EQ(components.size(), 2u);
    const TCompSetupComponent& grid = *components[0];
    EXPECT_EQ(grid.Name, "Grid");
    EXPECT_EQ(grid.Description, "The grid");
    // The address has no "!" because it did not go through the expander: a macro in a web address
    // stays as plain text. The same holds for OnDone.Param below.
    EXPECT_EQ(grid.WebAddress, "http://x/<TempDir>/grid.stg");
    EXPECT_EQ(grid.LocalAddress, "<TempDir>\\grid.stg!");
    EXPECT_EQ(grid.WebSize, 1024);
    EXPECT_EQ(grid.OnDoneCommand, "<WindowsDir>\\reg.exe!");
    EXPECT_EQ(grid.OnDoneParam, "<TempDir> /s");
    EXPECT_EQ(grid.OnDoneInfFile, "<TempDir>\\g.inf!");
    // File3 is in the section but beyond FileCount=2, so it is not loaded.
    ASSERT_EQ(grid.Files.size(), 2u);
    EXPECT_EQ(grid.Files[0].Path, "<SystemDir>\\grid.ocx!");
    EXPECT_EQ(grid.Files[0].Version, "1.5.0.0");
    EXPECT_EQ(grid.Files[1].Path, "<SystemDir>\\grid.inf!");
    const TCompSetupComponent& missing = *components[1];
    EXPECT_EQ(missing.Name, "Missing");
    EXPECT_TRUE(missing.Files.empty());
    // The section is absent, so LocalAddress is empty, and the lone mark shows that even an empty
    // path is handed to the expander.
    EXPECT_EQ(missing.LocalAddress, "!");
}

TEST(CompLoadComponents, FileCountDecidesHowManyEntries)
{
    // A counts one file more than it lists, B has no FileCount, and C has "12abc", which reads as
    // 0. B and C therefore load no files although each lists a File1.
    const TComponentList components = Load("[A]\r\nFileCount=3\r\nFile1=a\r\nFile2=b\r\n"
                                           "[B]\r\nFile1=a\r\n[C]\r\nFileCount=12abc\r\nFile1=a\r\n",
                                           "A\r\nB\r\nC\r\n");
    ASSERT_EQ(components[0]->Files.size(), 3u);
    EXPECT_EQ(components[0]->Files[2].Path, "!");  // absent key: an empty path, expanded
    EXPECT_TRUE(components[1]->Files.empty());
    EXPECT_TRUE(components[2]->Files.empty());
}

TEST(CompLoadComponents, AnUnreasonableFileCountIsAnError)
{
    TComponentList components = Load("[Kept]\r\n", "Kept");
    // 0x7FFFFFFF is 2147483647, far above the limit of 65535. The call gets the list already
    // filled above, to show what a failed load does to it.
    EXPECT_FALSE(TryLoad("[A]\r\nFileCount=0x7FFFFFFF\r\n", "A", components));
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::DescriptionError);
    EXPECT_EQ(error.Message, "The component \"A\" declares 2147483647 files; at most 65535 are allowed.");
    ASSERT_EQ(components.size(), 1u);  // a list that failed to load replaces nothing
    EXPECT_EQ(components[0]->Name, "Kept");
    // A negative count is no error and means no files, unlike one that is too large.
    EXPECT_EQ(Load("[A]\r\nFileCount=-5\r\n", "A")[0]->Files.size(), 0u);
}

TEST(CompLoadComponents, AnExpansionThatFailsIsTheFailureOfTheList)
{
    TStringList names;
    names.Add("Grid");
    TComponentList components;
    // The section gives no LocalAddress, so the expander's first text is empty and it already
    // fails there. File1 with its macro is not reached.
    EXPECT_FALSE(LoadComponentList("[Grid]\r\nFileCount=1\r\nFile1=<ProgramFilesDir>\\g.ocx\r\n", names,
                                   Unexpandable, components));
    EXPECT_EQ(TakeError().Message, "Cannot expand \"\"");  // LocalAddress is the first path expanded
    EXPECT_TRUE(components.empty());
}

TEST(CompNeedsSetup, StopsAtTheFirstMissingFileAndKeepsTheVerdict)
{
    TFakeMachine machine;
    machine.files = {{"a", {1, 0, 0, 0}}};
    TComponentList components = Load("[C]\r\nFileCount=3\r\nFile1=a,1.0.0.0\r\nFile2=b\r\nFile3=c,x.y.z.w\r\n"
                                     "[Empty]\r\n[Forever]\r\nFileCount=1\r\nFile1=a,0.0.0.0\r\n",
                                     "C\r\nEmpty\r\nForever");
    for (auto& c : components)
        for (auto& f : c->Files)
            f.Path.pop_back();  // drop the test expander's mark
    TCompSetupComponent& c = *components[0];
    EXPECT_TRUE(Needs(c, machine));  // b is missing; c's bad version is never reached
    EXPECT_TRUE(c.Evaluated);
    EXPECT_FALSE(c.Files[2].Evaluated);
    machine.files["b"] = {};
    // All that was missing before is now there, but the component keeps its first verdict, just as
    // a single file does.
    EXPECT_TRUE(Needs(c, machine));
    c.SetupNeeded = false;  // what the manager does after installing it
    EXPECT_FALSE(Needs(c, machine));

    EXPECT_FALSE(Needs(*components[1], machine));
    // A component without files needs no setup, and that answer is not recorded as a verdict.
    EXPECT_FALSE(components[1]->Evaluated);
    EXPECT_TRUE(Needs(*components[2], machine));
}

TEST(CompNeedsSetup, ABadVersionNamesTheComponentTheFileAndTheText)
{
    TFakeMachine machine;
    // The path keeps the expander's mark here, so the machine must list it with the "!". The file
    // has to exist, because the version text is parsed only once it is found.
    machine.files = {{"C:\\a.dll!", {1, 0, 0, 0}}};
    TComponentList components = Load("[Grid]\r\nFileCount=1\r\nFile1=C:\\a.dll,1.0.beta.0\r\n", "Grid");
    // False here means that the question could not be answered, not that no setup is needed. The
    // answer itself is inside the result and must be read only after this test.
    ASSERT_FALSE(components[0]->NeedsSetup(machine)) << "no error";
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::DescriptionError);
    EXPECT_EQ(error.Message, "The component \"Grid\" names the file \"C:\\a.dll!\" with the version \"1.0.beta.0\" is "
                             "not a version number (major.minor.release.build).");
    EXPECT_FALSE(components[0]->Files[0].Evaluated);  // asked again, it fails again
}

TEST(CompFindStorageMember, FindsComponentFilesByNameInAnyCase)
{
    TTempFolder folder;
    const std::string path = folder.File("c.stg");
    // The numbers 4, 7 and 9 are the ids the search must return. "notes.txt" differs by its
    // explicit flags, and the last name has 64 characters, the longest part of a name that is
    // compared.
    MakeStorageFile(path, Options(sfZip), {Member("notes.txt", 4, PatternBytes(5, 1), 0x0001),
                                           Member("Grid.OCX", 7, PatternBytes(50, 2)),
                                           Member(std::string(64, 'n'), 9, PatternBytes(5, 3))});
    TStgHandle storage = 0;
    const TResult<TStgResult> opened = StgOpen(path.c_str(), nullptr, storage);
    // Opening has two outcomes to check: whether the call itself went through, and the storage's
    // own result code, which is valid only then.
    ASSERT_TRUE(Ok(opened.Status()));
    ASSERT_EQ(*opened, stgOK);
    int32_t id = 0;
    EXPECT_TRUE(FindStorageMember(storage, "grid.ocx", id));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(FindStorageMember(storage, "notes.txt", id));  // not marked as a component file
    EXPECT_FALSE(FindStorageMember(storage, "absent.dll", id));
    // The name asked for has 70 characters and the stored one 64, and they match because the rest
    // is ignored. Names that differ only after the 64th character are therefore the same to this
    // search.
    EXPECT_TRUE(FindStorageMember(storage, std::string(70, 'n'), id));  // its first 64 characters
    EXPECT_EQ(id, 9);
    EXPECT_EQ(StgClose(storage), stgOK);
}

}  // namespace

TEST(CompDownloadFileName, TheComponentsNameWithTheExtensionOfTheAddressPath)
{
    // The extension is added to the name and replaces nothing, so "Grid 2.0" becomes "Grid
    // 2.0.zip". It is taken from the last step of the address path, after the query and the
    // fragment are cut. An extension that cannot be used is dropped, while a name that cannot be
    // used gives an empty result.
    const struct {
        const char* name;
        const char* address;
        const char* expected;
    } cases[] = {
        {"Grid", "http://example.com/files/grid.stg", "Grid.stg"},
        {"Grid", "http://example.com/get.php?id=7", "Grid.php"},
        {"Grid", "http://example.com/a.b/grid.stg#part", "Grid.stg"},
        {"Grid", "http://example.com/v1.2/grid", "Grid"},         // a dot in a folder step
        {"Grid", "http://example.com", "Grid"},                   // no path: not ".com"
        {"Grid", "http://example.com/grid.s?g", "Grid.s"},        // the query is cut
        {"Grid", "http://example.com/grid.st*g", "Grid"},         // a character names may not hold
        {"Grid", "http://example.com/grid.", "Grid"},
        {"Grid 2.0", "ftp://example.com/g.zip", "Grid 2.0.zip"},
        // Names that are not plain file names get no file at all.
        {"..\\..\\evil", "http://example.com/x.stg", ""},
        {"sub/evil", "http://example.com/x.stg", ""},
        {"C:evil", "http://example.com/x.stg", ""},
        {"CON", "http://example.com/x.stg", ""},
        {"com1", "http://example.com/x.stg", ""},
        {"..", "http://example.com/x.stg", ""},
        {"a?b", "http://example.com/x.stg", ""},
        {"", "http://example.com/x.stg", ""},
        // A file name has at most 255 characters, its extension counted.
        {"n251", "http://example.com/x.stg", "n251.stg"},
        {"n252", "http://example.com/x.stg", ""},
        {"n3000", "http://example.com/x", ""},
    };
    // "nN": a name of N characters.
    const auto expand = [](std::string text) {
        // A digit must follow the "n", so ordinary names pass unchanged. The cast is needed
        // because isdigit is undefined for negative character values.
        if (text.size() > 1 && text[0] == 'n' && std::isdigit(static_cast<unsigned char>(text[1]))) {
            const size_t end = text.find('.');
            const std::string extension = end == std::string::npos ? "" : text.substr(end);
            // "n251.stg" becomes 251 letters and ".stg", 255 characters in all, the longest name
            // allowed. With n252 it would be 256, so the expected result is empty. Without a dot,
            // end is npos and substr simply takes the rest of the text.
            text = std::string(std::stoul(text.substr(1, end - 1)), 'n') + extension;
        }
        return text;
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileName(expand(c.name), c.address), expand(c.expected)) << c.name << " from " << c.address;
}

// The packer checks a description with the setup's own checks: what the setup refuses as
// it loads the components, a name it cannot download under, a version text it meets once
// the file exists; in the setup's words, and where it is.
TEST(CompCheckDescription, RefusesWhatTheSetupRefusesAndTellsWhere)
{
    const std::string hash(64, 'a');
    const struct {
        const char* name;
        std::string text;  // of the components Grid and Lang
        size_t component;
        const char* key;   // nullptr: accepted
        int line;
        const char* message;
    } cases[] = {
        {"every key the setup reads",
         "[Grid]\r\nFileCount=2\r\nFile1=<SystemDir>\\g.dll,1.5.0.0\r\nFile2=\\\\server\\share\\g.inf\r\nWebSHA256=" + hash +
             "\r\nWebAddress=http://x/g.stg\r\n[Lang]\r\n",
         0, nullptr, -1, ""},
        {"a file count beyond reason", "[Grid]\r\n\r\nFileCount=99999999\r\n", 0, "FileCount", 2,
         "The component \"Grid\" declares 99999999 files; at most 65535 are allowed."},
        {"a hash that is none", "[Grid]\r\n[Lang]\r\nWebSHA256=xyz\r\n", 1, "WebSHA256", 2,
         "The component \"Lang\" gives \"xyz\" as the SHA-256 of its storage file; it must be 64 hexadecimal digits."},
        {"a version that is none", "[Lang]\r\nFileCount=2\r\nFile1=C:\\a.dll\r\nFile2=C:\\b.dll,1.x.0.0\r\n", 1,
         "File2", 3,
         "The component \"Lang\" names the file \"C:\\b.dll\" with the version \"1.x.0.0\" is not a version number "
         "(major.minor.release.build)."},
        {"a device as a file", "[Grid]\r\nFileCount=2\r\nFile1=<SystemDir>\\a.dll\r\nFile2=<SystemDir>\\CON\r\n", 0,
         "File2", 3,
         "The component \"Grid\" names the file \"<SystemDir>\\CON\" (File2), which is refused: \"CON\" is the device "
         "CON."},
        {"a path that leaves its folder", "[Grid]\r\nFileCount=1\r\nFile1=<SystemDir>\\..\\..\\evil.dll\r\n", 0,
         "File1", 2,
         "The component \"Grid\" names the file \"<SystemDir>\\..\\..\\evil.dll\" (File1), which is refused: it "
         "steps out of its folder with \"..\"."},
        {"a relative path", "[Grid]\r\nFileCount=1\r\nFile1=g.dll\r\n", 0, "File1", 2,
         "The component \"Grid\" names the file \"g.dll\" (File1), which is refused: it is not a full path with a "
         "drive letter (C:\\Folder) or a network share (\\\\server\\share\\Folder)."},
        // What the setup never reads, it never refuses.
        {"an .inf file's version", "[Grid]\r\nFileCount=1\r\nFile1=C:\\g.inf,1.x.0.0\r\n", 0, nullptr, -1, ""},
        {"a file beyond the count", "[Grid]\r\nFileCount=1\r\nFile1=C:\\a.dll\r\nFile2=b.dll,bad.0.0.0\r\n", 0,
         nullptr, -1, ""},
        {"a second section of a name", "[Grid]\r\nFileCount=1\r\nFile1=C:\\a.dll\r\n[grid]\r\nFileCount=99999999\r\n", 0, nullptr,
         -1, ""},
        {"a section no component names", "[Other]\r\nFileCount=99999999\r\n", 0, nullptr, -1, ""},
    };
    TStringList names;
    // Most cases give no section for Lang, or none for Grid, so they also show that a missing
    // section is no fault.
    names.SetText("Grid\r\nLang\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fault for each case keeps the place found by one case from passing as the result
        // of the next.
        TDescriptionFault fault;
        const bool accepted = static_cast<bool>(CheckComponentDescription(c.text, names, fault));
        if (!c.key) {
            EXPECT_TRUE(accepted) << TakeError().Message;
            continue;
        }
        ASSERT_FALSE(accepted);
        const TError error = TakeError();
        EXPECT_EQ(error.Kind, TErrorKind::DescriptionError);
        EXPECT_EQ(error.Message, c.message);
        EXPECT_EQ(fault.component, c.component);
        EXPECT_EQ(fault.key, c.key);
        EXPECT_EQ(fault.line, c.line);
    }
}

TEST(CompCheckDescription, ANameMustNameTheDownloadedFile)
{
    // The 3000 letters stand for a name that is too long and the last entry for an empty one. Both
    // are refused in the same way as a path or a device name.
    for (const std::string& name : {std::string("..\\..\\evil"), std::string("CON"), std::string("C:\\abs"),
                                    std::string("sub/evil"), std::string(3000, 'n'), std::string()}) {
        // Only the start of the name goes into the trace, so that the 3000 letters do not fill the
        // output.
        SCOPED_TRACE(name.substr(0, 20));
        TStringList names;
        names.Add("Grid");
        // "Grid" is a valid name and comes first, so the fault must point to component 1 and not
        // merely to the start of the list.
        names.Add(name);
        TDescriptionFault fault;
        ASSERT_FALSE(CheckComponentDescription("[Grid]\r\n", names, fault));
        const std::string message = TakeError().Message;
        EXPECT_EQ(message, "The component \"" + name + "\" cannot be downloaded: its name is not a plain file name (" +
                               DownloadNameRefusal(name, "") + ").");
        // The expected message was built with this same function, so an empty reason would have
        // matched above as "()". This line rules that out.
        EXPECT_NE(DownloadNameRefusal(name, ""), "");
        EXPECT_EQ(fault.component, 1u);
        // The fault lies in the name and not in the description text, so there is no key and no
        // line to point to.
        EXPECT_EQ(fault.key, "");
        EXPECT_EQ(fault.line, -1);
    }
}

TEST(CompLoadComponents, AWebSha256MustBeSixtyFourHexDigits)
{
    const std::string hash(64, 'A');
    // The hash is kept in the letter case it was written in. Comparing without regard to case is
    // left to StorageFileMatches.
    EXPECT_EQ(Load("[Grid]\r\nWebSHA256=" + hash + "\r\n", "Grid")[0]->WebSHA256, hash);
    EXPECT_EQ(Load("[Grid]\r\n", "Grid")[0]->WebSHA256, "");
    TComponentList components;
    // Dropping the first character leaves 63 digits, one too few.
    ASSERT_FALSE(TryLoad("[Grid]\r\nWebSHA256=" + hash.substr(1) + "\r\n", "Grid", components))
        << "a short hash was taken";
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::DescriptionError);
    EXPECT_NE(error.Message.find("\"Grid\""), std::string::npos) << error.Message;
    EXPECT_NE(error.Message.find("64 hexadecimal digits"), std::string::npos) << error.Message;
}

// Whether the file matches, from a check that must not fail.
bool Matches(const std::string& path, const std::string& sha256Hex)
{
    const TResult<bool> matches = StorageFileMatches(path, sha256Hex);
    EXPECT_TRUE(matches) << LastError().Message;
    // The first test asks whether the check could run, the second for its answer. EXPECT_TRUE does
    // not stop the function, so without the first test a failed result would be read.
    return matches && *matches;
}

TEST(CompStorageFileMatches, ComparesTheWholeFilesHashInAnyLetterCase)
{
    TTempFolder temp;
    const std::string path = temp.File("grid.stg");
    PutFileText(path, std::string(40000, 'a') + "tail");  // more than one read of the buffer
    TSha256 hash;
    const std::string content = std::string(40000, 'a') + "tail";
    hash.Update(content.data(), content.size());
    std::string hex = DigestHex(hash.Finish());
    EXPECT_TRUE(Matches(path, hex));
    // An empty hash matches whatever the file holds. That is the value a component has when its
    // section gives no WebSHA256.
    EXPECT_TRUE(Matches(path, ""));
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(Matches(path, hex));
    // Only the last of the 64 digits changes, and always to a different one, so a comparison that
    // stopped early would be caught here.
    hex[63] = hex[63] == '0' ? '1' : '0';
    EXPECT_FALSE(Matches(path, hex));
    // A file that cannot be read is an error and not a mismatch: the result itself is false, and
    // the message names the file.
    EXPECT_FALSE(StorageFileMatches(temp.File("missing.stg"), hex));
    const TError error = TakeError();
    EXPECT_EQ(error.Kind, TErrorKind::OSError);
    EXPECT_NE(error.Message.find("missing.stg"), std::string::npos) << error.Message;
}

namespace {

TEST(CompRedirectTarget, FollowsOnlyHttpAndHttpsAddresses)
{
    // The address has a port, a folder and a query, so the cases show what each form keeps.
    // "/files/x.stg" keeps host and port, "//mirror/x.stg" keeps only "http:", and "x.stg" keeps
    // the folder and replaces "get.php?id=7".
    const std::string from = "http://host:8080/dir/get.php?id=7";
    const struct {
        const char* location;
        const char* target;  // empty: refused
        const char* because;
    } cases[] = {
        {"https://other/x.stg", "https://other/x.stg", ""},
        {"HTTP://other/x.stg", "HTTP://other/x.stg", ""},
        {"/files/x.stg", "http://host:8080/files/x.stg", ""},
        {"//mirror/x.stg", "http://mirror/x.stg", ""},
        {"x.stg", "http://host:8080/dir/x.stg", ""},
        {"", "", "names no address"},
        {"\\\\host\\share\\x", "", "a Windows path"},
        {"/files\\x", "", "a Windows path"},
        {"file:///C:/x.stg", "", "not an http or https address"},
        {"ftp://host/x.stg", "", "not an http or https address"},
        {"C:x.stg", "", "not an http or https address"},
    };
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_EQ(RedirectTarget(from, c.location, refusal), c.target) << c.location;
        // For an address that is followed, the expected reason is empty and find always succeeds.
        // The next line covers those cases by demanding that the refusal is empty exactly when no
        // reason is expected.
        EXPECT_NE(refusal.find(c.because), std::string::npos) << c.location << ": " << refusal;
        EXPECT_EQ(refusal.empty(), *c.because == '\0') << c.location << ": " << refusal;
    }
}

// The component "Grid" of the description, its paths taken as written.
TComponentList LoadGrid(const std::string& description)
{
    TStringList names;
    names.Add("Grid");
    TComponentList components;
    // Load() would add the "!" of its expander to each path. The checks below judge the paths
    // themselves, so they must arrive unchanged.
    const auto unchanged = [](const std::string& path, std::string& expanded) {
        expanded = path;
        return TStatus::Success();
    };
    EXPECT_TRUE(LoadComponentList(description, names, unchanged, components)) << LastError().Message;
    return components;
}

TEST(CompFilePaths, OnlyFullPathsThatStayInTheirFoldersPass)
{
    // The refusals are fragments to be found in the message, not whole messages. In the last case
    // FileCount is 1 but only File2 is given, so File1 is the counted entry that has no file.
    const struct {
        const char* file;
        const char* refusal;  // empty: passes
    } cases[] = {
        {"File1=C:\\Shared\\grid.dll", ""},
        {"File1=\\\\server\\share\\grid.dll", ""},
        {"File1=C:\\Shared\\CON", "(File1), which is refused: \"CON\" is the device CON."},
        {"File1=C:\\Shared\\..\\..\\escape\\grid.dat", "which is refused: it steps out of its folder with \"..\"."},
        {"File1=C:\\Shared\\a|b.dll", "holds a character that file names cannot have"},
        {"File1=grid.dll", "it is not a full path"},
        {"File2=C:\\x", "gives no file in \"File1\", though its FileCount counts it."},
    };
    for (const auto& c : cases) {
        const TComponentList components = LoadGrid("[Grid]\r\nFileCount=1\r\n" + std::string(c.file) + "\r\n");
        // Loading accepts all these paths, and LoadGrid expects it to succeed. They are refused
        // only by this separate check, so code that loads a list must call it before relying on
        // the paths.
        const TStatus status = CheckComponentFilePaths(*components[0]);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(status) << c.file << ": " << TakeError().Message;
            continue;
        }
        ASSERT_FALSE(status) << c.file;
        const TError error = TakeError();
        EXPECT_EQ(error.Kind, TErrorKind::DescriptionError);
        EXPECT_NE(error.Message.find("The component \"Grid\""), std::string::npos) << error.Message;
        EXPECT_NE(error.Message.find(c.refusal), std::string::npos) << c.file << ": " << error.Message;
    }
}

}  // namespace
