// From a manifest and its files to a package and back: every entry decodes to its file,
// every field arrives, the listing tells what the package holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Embed.h"
#include "PackLoader.h"
#include "PackProgress.h"
#include "PackageLister.h"
#include "StgWriter.h"
#include "crypto/Sha256.h"
#include "crypto/qxStream.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"
#include "ToolErrors.h"
#include "support/TestSupport.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// size bytes of a short random piece over and over: zlib shrinks them.
std::string Repeated(size_t size, uint32_t seed)
{
    // The piece is 700 bytes long, well inside the 32 KB that deflate looks back, so each later
    // copy is found again.
    const std::string piece = Text(PatternBytes(700, seed));
    std::string text;
    while (text.size() < size)
        text += piece;
    return text.substr(0, size);
}

// The product's files beside its manifest, by name.
std::vector<std::pair<std::string, std::string>> ProductFiles()
{
    // The sizes are counted on elsewhere: readme.txt has 16 bytes, setup.inf 11, guide.txt 5000.
    // license.txt mixes line ends and components.txt has two lines, which the checks on the
    // message table and the component lines expect.
    return {
        {"files/readme.txt", "Read me first.\r\n"},
        {"files/docs/guide.txt", std::string(5000, 'g')},
        {"files/docs/deep/note.txt", "deep"},
        {"files/setup.inf", "[Version]\r\n"},
        {"files/big.bin", Repeated(70000, 5)},
        {"license.txt", "Line one\r\nLine two\nLine three\n"},
        {"components.txt", "[zlib]\r\nFile=zlib.dll\r\n"},
        {"dialogs.dll", Text(PatternBytes(3000, 6))},
    };
}

// A product folder beside its manifest.
class PackerBuild : public ::testing::Test {
protected:
    // Makes the folders before the files go into them. The folder named empty gets no file; a
    // manifest that names it must be refused.
    void SetUp() override
    {
        std::filesystem::create_directories(dir_.File("files/docs/deep"));
        std::filesystem::create_directories(dir_.File("empty"));
        for (const auto& [name, bytes] : ProductFiles())
            Write(name, bytes);
    }

    void Write(const std::string& name, const std::string& bytes) { PutFileText(dir_.File(name), bytes); }
    // A storage file of one component file, as a vendor publishes it.
    void WriteStorage(const std::string& name)
    {
        // ASSERT_TRUE only leaves this function, so it has to return void, and a caller goes on
        // after a failure here.
        TStgWriterOptions options;
        options.Flags = sfZip;
        TStgWriterMember member;
        member.Name = "grid.dll";
        member.ID = 1;
        member.Data = PatternBytes(500, 3);
        ASSERT_TRUE(WriteStorageFile(dir_.File(name), options, {member})) << LastError().Message;
    }

    // Writes the manifest beside the product's files, whose paths it gives relative to its own
    // folder, and replaces the one from an earlier call in the same test.
    std::vector<TRcData> Build(const std::string& manifest)
    {
        Write("manifest.ini", manifest);
        return BuildFromManifestFile(dir_.File("manifest.ini"));
    }

    // Turns the outcome into a text to compare: the refusal's message, or accepted when the build
    // went through. Only EManifestError is caught, so another exception fails the test.
    std::string BuildError(const std::string& manifest)
    {
        try {
            Build(manifest);
        } catch (const EManifestError& error) {
            return error.what();
        }
        return "accepted";
    }

    TTempFolder dir_;
};

// Shared by several tests that count on its six entries and their order: readme.txt 0, the two
// files of the Docs folder 1 and 2, setup.inf 3, big.bin 4, fast.bin 5. big.bin and fast.bin come
// from one source file, packed once without compression and once at level 1.
const char kManifest[] =
    "[Setup]\n"
    "Flags = AskFolder, Silent\n"
    "Password = Secret\n"
    "SetupInf = Setup.INF\n"
    "ComponentInf = components.txt\n"
    "Dialogs = dialogs.dll\n"
    "[TargetFolders]\n"
    "C:\\Data\n"
    "[Messages]\n"
    "ProductName = Demo\n"
    "LicenseFile = license.txt\n"
    "[Components]\n"
    "zlib\n"
    "[Files]\n"
    "files\\readme.txt\n"
    "Docs = files/docs/\n"
    "setup.inf = files\\setup.inf, folder=0\n"
    "big.bin = files\\big.bin, compress=no\n"
    "fast.bin = files\\big.bin, level=1\n";

TEST_F(PackerBuild, EveryEntryDecodesToItsFile)
{
    const std::vector<TRcData> resources = Build(kManifest);
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].name, "YB_STORAGE");
    const std::vector<uint8_t>& package = resources[0].data;

    TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
    TYBHeaderSL header;
    ASSERT_TRUE(header.LoadFromStream(stream));
    // The manifest names only AskFolder and Silent; the other two flags follow from Password and
    // Dialogs being given.
    EXPECT_EQ(header.Flags, pfAskFolder | pfSilent | pfEncrypted | pfCustomDialogs);
    EXPECT_TRUE(PasswordMatchesCheckBlock(header.CheckBlock, kCheckBlockSize, header.CheckLength, "Secret"));
    // Setup.INF is looked up ignoring case among the packed names. Docs gives two entries, so
    // setup.inf is entry 3 although it is the third line of [Files].
    EXPECT_EQ(header.SetupInfIndex, 3);
    EXPECT_EQ(header.TargetFolders.Text(), "C:\\Data\r\n");
    EXPECT_EQ(header.Components.Text(), "zlib\r\n");
    EXPECT_EQ(header.ComponentInfLines.Text(), "[zlib]\r\nFile=zlib.dll\r\n");
    // The message table starts where the header ends and comes before the entries' data, so it has
    // to be read here for the loop below to find its place.
    std::string table;
    ASSERT_TRUE(Ok(ReadStreamString(stream, table)));
    TStringList messages;
    messages.SetText(table);
    ASSERT_EQ(messages.Count(), msgLineCount);
    EXPECT_EQ(messages[msgProductName], "Demo");
    // A message must stay one line of the table, so the file's line breaks, CR LF or LF alone,
    // become a backslash and an n; the last one is dropped.
    EXPECT_EQ(messages[msgLicense], "Line one\\nLine two\\nLine three");
    EXPECT_EQ(messages[msgSetupName], DefaultMessages()[msgSetupName]);

    // The tiny files keep their bytes, which zlib's stream would outgrow.
    const struct {
        const char* name;
        const char* source;
        bool compressed;
        int32_t folder;
    } expected[] = {
        {"readme.txt", "files/readme.txt", false, -1},
        {"Docs\\deep\\note.txt", "files/docs/deep/note.txt", false, -1},
        {"Docs\\guide.txt", "files/docs/guide.txt", true, -1},
        {"setup.inf", "files/setup.inf", false, 0},
        {"big.bin", "files/big.bin", false, -1},
        {"fast.bin", "files/big.bin", true, -1},
    };
    // The order counts as well as the number, since the data and SetupInfIndex go by position.
    // Within Docs the files come sorted by path: deep\note.txt before guide.txt.
    ASSERT_EQ(header.Files.size(), std::size(expected));
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        SCOPED_TRACE(entry.Name);
        EXPECT_EQ(entry.Name, expected[i].name);
        EXPECT_EQ(entry.Compressed, expected[i].compressed);
        EXPECT_EQ(entry.FolderIndex, expected[i].folder);
        const std::string original = ReadFileText(dir_.File(expected[i].source));
        EXPECT_EQ(entry.ExtractedSize, static_cast<int32_t>(original.size()));
        // With a password the data is filled up to blocks of 8 bytes, compressed or not: the 16
        // bytes of readme.txt stay 16, the 11 of setup.inf take 16.
        EXPECT_EQ(entry.StoredSize % 8, 0);
        std::vector<uint8_t> stored(static_cast<size_t>(entry.StoredSize));
        EXPECT_TRUE(Ok(stream.ReadBuffer(stored.data(), entry.StoredSize)));
        TReadOnlyMemoryStream source(stored.data(), entry.StoredSize);
        TMemoryStream target;
        ASSERT_TRUE(DecodeEntry(source, target, "Secret", entry));
        EXPECT_EQ(Text(target.Bytes()), original);
    }
    EXPECT_EQ(stream.Position(), stream.Size());
    // The level-1 copy of the same data is a different stream.
    EXPECT_NE(header.Files[5]->CipherSize, 0);

    // DIALOGS is a plain zlib stream of the DLL, whatever the password.
    EXPECT_EQ(resources[1].name, "DIALOGS");
    TReadOnlyMemoryStream dll(resources[1].data.data(), static_cast<int64_t>(resources[1].data.size()));
    // This resource has no entry in the file table, so one is made by hand; Compressed is enough
    // to have it inflated, and the empty password leaves out decryption.
    TFileInfo dllEntry;
    dllEntry.Compressed = true;
    TMemoryStream inflated;
    EXPECT_TRUE(Ok(DecodeEntry(dll, inflated, "", dllEntry)));
    EXPECT_EQ(inflated.Bytes(), PatternBytes(3000, 6));
}

// compress=yes asks zlib to try: a file it would only make larger keeps its bytes.
TEST_F(PackerBuild, AnEntryWithoutPasswordIsStoredAsItsZlibStreamOrItsBytes)
{
    const std::vector<TRcData> resources = Build("[Files]\nfiles\\docs\\guide.txt\n"
                                                 "readme.txt = files\\readme.txt, compress=yes\n"
                                                 "plain = files\\docs\\guide.txt, compress=no\n");
    TReadOnlyMemoryStream stream(resources[0].data.data(), static_cast<int64_t>(resources[0].data.size()));
    TYBHeaderSL header;
    ASSERT_TRUE(header.LoadFromStream(stream));
    // No password means no flag, no check bytes and, below, a CipherSize of 0.
    EXPECT_EQ(header.Flags, 0);
    EXPECT_EQ(header.CheckLength, 0);
    std::string table;
    ASSERT_TRUE(Ok(ReadStreamString(stream, table)));
    const std::string guide(5000, 'g'), readme = "Read me first.\r\n";
    // The default level must be 6, or the first entry's bytes would differ. readme.txt asks for
    // compression too, but its 16 bytes do not shrink.
    const std::vector<uint8_t> expected[] = {CompressData(std::vector<uint8_t>(guide.begin(), guide.end()), 6),
                                             std::vector<uint8_t>(readme.begin(), readme.end()),
                                             std::vector<uint8_t>(guide.begin(), guide.end())};
    ASSERT_EQ(header.Files.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TFileInfo& entry = *header.Files[i];
        EXPECT_EQ(entry.Compressed, i == 0) << i;
        EXPECT_EQ(entry.CipherSize, 0);
        std::vector<uint8_t> stored(static_cast<size_t>(entry.StoredSize));
        EXPECT_TRUE(Ok(stream.ReadBuffer(stored.data(), static_cast<int32_t>(stored.size()))));
        EXPECT_EQ(stored, expected[i]) << i;
    }
}

TEST_F(PackerBuild, MissingOrConflictingFilesNameTheirLine)
{
    const struct {
        std::string manifest;
        std::string message;
    } cases[] = {
        {"[Files]\n\nmissing.txt\n", "manifest.ini(3): cannot read"},
        {"[Files]\nempty\\\n", "manifest.ini(2): "},
        {"[Files]\nfiles\\readme.txt\nfiles\\readme.txt\n",
         "readme.txt is packed twice as readme.txt into the folder chosen during setup, also on line 2"},
        // Both files are named, and why they collide.
        {"[Files]\nREADME.TXT = files\\readme.txt\nDocs = files\\docs\\\ndocs\\GUIDE.txt = license.txt\n",
         "manifest.ini(4): " + dir_.File("files/docs/guide.txt") + " (line 3) and " + dir_.File("license.txt") +
             " would both become Docs\\guide.txt in the folder chosen during setup: Windows file names ignore case, "
             "so Docs\\guide.txt and docs\\GUIDE.txt are one file"},
        {"[TargetFolders]\nC:\\Data\n[Files]\na.txt = files\\readme.txt, folder=0\n"
         "A.TXT = files\\setup.inf, folder=0\n",
         "would both become a.txt in target folder 0 (C:\\Data): Windows file names ignore case"},
        {"[Files]\nnone\\\n", "manifest.ini(2): "},
        {"[Setup]\nSetupInf = other.inf\n[Files]\nfiles\\setup.inf\n", "manifest.ini(2): SetupInf other.inf is not among"},
        {"[Setup]\nSetupInfIndex = 1\n[Files]\nfiles\\setup.inf\n", "manifest.ini(2): SetupInfIndex 1 names no file"},
        {"[Setup]\nDialogs = nothing.dll\n", "manifest.ini(2): cannot read"},
        {"[Messages]\nLicenseFile = gone.txt\n", "manifest.ini(2): cannot read"},
        {"[Messages]\nLicense = x\nLicenseFile = license.txt\n", "manifest.ini(3): give License or LicenseFile"},
        {"[Setup]\nComponentInf = gone.txt\n", "manifest.ini(2): cannot read"},
        // The setup program refuses these product names before it installs anything.
        {"[Setup]\nFlags = Uninstall\n[Messages]\nProductName = ..\\..\\x\n",
         "the product name \"..\\..\\x\" cannot name the uninstall registration: it holds a"},
        {"[Setup]\nFlags = Uninstall\n[Messages]\nProductName = CON\n", "is the device CON"},
        // The package stores a line with a 16-bit length: a longer one is refused, not cut.
        {"[Setup]\nComponentInf = long.txt\n", "manifest.ini(2): line 2 of long.txt is 70000 bytes long; at most 65535 fit"},
    };
    // A length of 70000 does not fit in 16 bits, where 65535 is the most. The long line is the
    // second of its file, as the message says.
    Write("long.txt", "[zlib]\r\n" + std::string(70000, 'x') + "\r\n");
    // Without uninstall support the name is only a text.
    EXPECT_EQ(BuildError("[Messages]\nProductName = A\\B\n"), "accepted");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        const std::string error = BuildError(c.manifest);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The message table is one string: a license beyond its limit is refused, not cut.
    Write("license.txt", std::string(70000, 'L'));
    // Comes after the loop because license.txt has just been replaced by one long line, while the
    // loop's cases use the short one.
    EXPECT_NE(BuildError("[Messages]\nLicenseFile = license.txt\n").find("at most 65535 fit"), std::string::npos);
}

TEST_F(PackerBuild, TheListingShowsEveryPartAndChecksEachEntry)
{
    const std::vector<TRcData> resources = Build(kManifest);
    const std::vector<uint8_t>& package = resources[0].data;

    const TPackageReport withPassword = DescribePackage(package, "Secret");
    EXPECT_EQ(withPassword.problems, 0) << withPassword.text;
    // Each text ends with a line break, so a longer value such as 60 files would not pass for 6.
    // The message lines are numbered from 0 to 21, which makes 22.
    for (const char* line : {"Flags: 0x0891 Encrypted AskFolder CustomDialogs Silent\n",
                             "Password: protected; the given password matches\n", "Files: 6\n",
                             "SetupInfIndex: 3\n", "TargetFolders: 1\n  C:\\Data\n", "Components: 1\n  zlib\n",
                             "ComponentInfLines: 2\n  [zlib]\n  File=zlib.dll\n", "SelfCopy: no\n",
                             "Messages: 22\n", "  1  ProductName      Demo\n", "  21 NumberedFolder   Copy%d\n"})
        EXPECT_NE(withPassword.text.find(line), std::string::npos) << line << "\n" << withPassword.text;
    // Each entry: index, folder, size, stored, cipher, compressed, encrypted, check, name.
    EXPECT_NE(withPassword.text.find("  4     -1      70000       70000       70000       no          yes        ok     big.bin\n"),
              std::string::npos)
        << withPassword.text;
    // setup.inf is entry 3, goes to target folder 0 and has 11 bytes. big.bin above shows 70000
    // three times, since 70000 is a multiple of 8 and needs no filling.
    EXPECT_NE(withPassword.text.find("  3     0       11 "), std::string::npos) << withPassword.text;

    // Without a password the entries cannot be checked, which shows as a dash and is not counted
    // as a problem.
    const TPackageReport without = DescribePackage(package, "");
    EXPECT_EQ(without.problems, 0);
    EXPECT_NE(without.text.find("Password: protected (check block of 8 bytes)"), std::string::npos);
    EXPECT_NE(without.text.find("yes        -      big.bin"), std::string::npos) << without.text;

    // The password differs only in case. It counts as one problem; the entries that it cannot
    // decode add no more.
    const TPackageReport wrong = DescribePackage(package, "secret");
    EXPECT_EQ(wrong.problems, 1);
    EXPECT_NE(wrong.text.find("does NOT match"), std::string::npos);

    // A damaged byte in the last entry's data, then data cut short.
    std::vector<uint8_t> damaged = package;
    // The last 20 bytes lie in the data of fast.bin, the last entry, so the damage hits it alone
    // and one problem is counted.
    damaged[damaged.size() - 20] ^= 0x40;
    const TPackageReport bad = DescribePackage(damaged, "Secret");
    EXPECT_EQ(bad.problems, 1) << bad.text;
    EXPECT_NE(bad.text.find("DAMAGED fast.bin"), std::string::npos) << bad.text;
    // The header and file table are whole, so the listing still comes out and marks the entry
    // whose data ends too early.
    std::vector<uint8_t> cut(package.begin(), package.end() - 30);
    const TPackageReport shortened = DescribePackage(cut, "Secret");
    EXPECT_NE(shortened.text.find("CUT SHORT fast.bin"), std::string::npos) << shortened.text;
    // 40 bytes end inside the header; without it there is nothing to list, so this is an exception
    // and not a report.
    std::vector<uint8_t> header(package.begin(), package.begin() + 40);
    EXPECT_THROW(DescribePackage(header, ""), EError);
}

TEST_F(PackerBuild, TheListingShowsTheExtensionFields)
{
    // Fills many fields that kManifest leaves out. Of the keys here only Flags sets a flag:
    // DefaultFolder or UninstallDir alone turn nothing on, as the 0x0002 below shows. The manifest
    // has no [Files], which is accepted.
    Build("[Setup]\nFlags = RunCommand\nRunCommand = run.exe\nRunParams = -x\nDefaultFolder = D\n"
          "FolderMask = 0x80000001\nUninstallDir = U\nUninstallIcon = I,0\nAfterUninstallCommand = A\n"
          "AfterUninstallParams = P\nSetFileTime = yes\nFileTime = 2024-05-01 12:30:15\nSelfCopyPath = S\n"
          "SelfCopyRegKey = K\nTempFolderIndex = 0\n[TargetFolders]\nT\n[EarlierProducts]\nOld 1.0\n");
    const std::vector<TRcData> resources = BuildFromManifestFile(dir_.File("manifest.ini"));
    const TPackageReport report = DescribePackage(resources[0].data, "");
    EXPECT_EQ(report.problems, 0);
    EXPECT_NE(report.text.find("Flags: 0x0002 RunCommand\nPassword: none\nFiles: 0\n"), std::string::npos) << report.text;
    // One long piece, so the order of the lines is checked too. SelfCopy is yes merely because
    // SelfCopyPath and SelfCopyRegKey are given.
    EXPECT_NE(report.text.find("TempFolderIndex: 0\nSetupInfIndex: -1\nDefaultFolder: D\nRunCommand: run.exe\n"
                               "RunParams: -x\nTargetFolders: 1\n  T\nEarlierProducts: 1\n  Old 1.0\n"
                               "FolderMask: 0x80000001\nUninstallDir: U\nUninstallIcon: I,0\n"
                               "AfterUninstallCommand: A\nAfterUninstallParams: P\nComponents: 0\n"
                               "ComponentInfLines: 0\nSetFileTime: yes\nFileTime: 2024-05-01 12:30:15\n"
                               "SelfCopy: yes\nSelfCopyPath: S\nSelfCopyRegKey: K\nMessages: 22\n"),
              std::string::npos)
        << report.text;
}

// The same manifest and files give the same bytes, whatever the files' times, the order in
// which they were written and the folder they are in.
TEST_F(PackerBuild, TheSameInputsGiveTheSameBytes)
{
    TTempFolder other;
    std::filesystem::create_directories(other.File("files/docs/deep"));
    std::vector<std::pair<std::string, std::string>> files = ProductFiles();
    // Written in reverse and dated 400 days back, so that a build taking its order from the folder
    // or storing file times would give other bytes.
    std::reverse(files.begin(), files.end());
    const auto earlier = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& [name, bytes] : files) {
        PutFileText(other.File(name), bytes);
        std::filesystem::last_write_time(other.File(name), earlier);
    }
    PutFileText(other.File("manifest.ini"), kManifest);
    const std::vector<TRcData> here = Build(kManifest);
    const std::vector<TRcData> there = BuildFromManifestFile(other.File("manifest.ini"));
    ASSERT_EQ(here.size(), there.size());
    for (size_t i = 0; i < here.size(); ++i)
        EXPECT_EQ(here[i].data, there[i].data) << here[i].name;

    // Embedding has to be repeatable as well: both runs start from one module that already holds a
    // resource and must end in equal files.
    const std::vector<uint8_t> base = BuildResourceModule({{"OTHER", PatternBytes(100, 7)}});
    PutFileText(dir_.File("base.dll"), Text(base));
    EmbedResources(dir_.File("base.dll"), dir_.File("one.dll"), here);
    EmbedResources(dir_.File("base.dll"), other.File("two.dll"), there);
    EXPECT_EQ(ReadFileText(dir_.File("one.dll")), ReadFileText(other.File("two.dll")));
}

// Quick mode: a folder, a product name and a few options give the package of the manifest
// that says the same.
TEST_F(PackerBuild, AFolderAloneGivesThePackageOfTheManifestThatSaysTheSame)
{
    TFolderOptions options;
    options.folder = dir_.File("files");
    options.product = "Quick [Product]";
    options.password = "pw";
    options.silent = true;
    options.targetFolder = "<ProgramFilesDir>\\Quick";
    std::unique_ptr<TManifest> quick = FolderManifest(options);
    const std::vector<TRcData> fromFolder = BuildResources(*quick);
    const std::vector<TRcData> fromManifest = Build(
        "[Setup]\nFlags = Silent, DefaultFolder\nPassword = pw\nDefaultFolder = <ProgramFilesDir>\\Quick\n"
        "[Messages]\nProductName = \"Quick [Product]\"\n[Files]\nfiles/\n");
    ASSERT_EQ(fromFolder.size(), 1u);
    EXPECT_EQ(fromFolder[0].data, fromManifest[0].data);

    // Uninstall support: what a manifest that brings the uninstaller, as examples/full does, says.
    options.uninstall = true;
    // The one option stands for all that the manifest below spells out: the Uninstall flag, a
    // folder mask, an uninstall folder and a component with its description. The section name
    // there is quoted, so that it is taken as a component line and not as a section of the
    // manifest.
    const std::vector<TRcData> uninstallFromFolder = BuildResources(*FolderManifest(options));
    const std::vector<TRcData> uninstallFromManifest = Build(
        "[Setup]\nFlags = Silent, DefaultFolder, Uninstall\nPassword = pw\nDefaultFolder = <ProgramFilesDir>\\Quick\n"
        "FolderMask = 0x80000000\nUninstallDir = <CommonFilesDir>\\Orvelt\\Uninstall\n"
        "[Components]\nOrvelt Uninstaller\n[ComponentInfLines]\n\"[Orvelt Uninstaller]\"\n"
        "Description=The uninstaller that the list of installed programs starts\n"
        "LocalAddress=<ThisDir>\\qxUninst.stg\nFileCount=1\nFile1=<CommonFilesDir>\\Orvelt\\qxUninst.exe,1.3.0.0\n"
        "[Messages]\nProductName = \"Quick [Product]\"\n[Files]\nfiles/\n");
    EXPECT_EQ(uninstallFromFolder[0].data, uninstallFromManifest[0].data);
    // Switched off again, so that the two refusals below come from the product name and the
    // password alone.
    options.uninstall = false;

    options.product.clear();
    EXPECT_THROW(FolderManifest(options), EManifestError);
    options.product = "P";
    options.password = std::string(129, 'p');
    EXPECT_THROW(FolderManifest(options), EManifestError);
}

// Packing reads every file piece by piece and reports the work; the head goes in front once
// the sizes are known.
TEST_F(PackerBuild, ThePackageIsWrittenFileByFileWithProgress)
{
    struct TRecorder : TPackObserver {
        std::string log;
        int64_t bytes = 0;
        void FileStarted(const TPackFile& file) override { log += "start " + file.name + "\n"; }
        void BytesRead(int64_t count) override { bytes += count; }
        void FileDone(const TPackFile&, const TFileInfo& entry) override
        {
            log += Format("done %s %d\n", entry.Name.c_str(), entry.ExtractedSize);
        }
    } recorder;
    Write("files/large.bin", Text(PatternBytes(300000, 8)));
    Write("manifest.ini", "[Setup]\nPassword = pw\n[Files]\nfiles/\n");
    std::unique_ptr<TManifest> manifest = LoadManifest(dir_.File("manifest.ini"));
    // The observer is only pointed to, so it is set before WritePackage and must live until that
    // returns; recorder is a local that does.
    manifest->content.observer = &recorder;
    TMemoryStream stream;
    const std::string before = "something before the package";
    // The package may start in the middle of a stream. packageSize must leave out these bytes, and
    // the head, put in once the sizes are known, must not land on them.
    EXPECT_TRUE(Ok(stream.WriteBuffer(before.data(), static_cast<int32_t>(before.size()))));
    WritePackage(manifest->content, stream);
    EXPECT_EQ(manifest->content.packageSize, *stream.Size() - static_cast<int64_t>(before.size()));
    // guide.txt, note.txt, big.bin, large.bin, readme.txt and setup.inf, together 375031 bytes:
    // each byte is reported once, even for files that are compressed.
    EXPECT_EQ(recorder.bytes, 5000 + 4 + 70000 + 300000 + 16 + 11);
    EXPECT_NE(recorder.log.find("start large.bin\ndone large.bin 300000\n"), std::string::npos) << recorder.log;

    // The same bytes as a package built in memory, and every entry decodes.
    const std::vector<uint8_t> written(stream.Bytes().begin() + static_cast<long>(before.size()), stream.Bytes().end());
    std::unique_ptr<TManifest> again = LoadManifest(dir_.File("manifest.ini"));
    EXPECT_EQ(written, BuildPackage(again->content));
    EXPECT_EQ(DescribePackage(written, "pw").problems, 0) << DescribePackage(written, "pw").text;
}

TEST(PackerProgress, TheLinesTellFilesBytesRateAndTimeLeft)
{
    // 25 MB in 2 s make 12.5 MB/s, and the remaining 75 MB take 6 s. The 3 is padded to the width
    // of 120, so the line keeps its length while counting.
    EXPECT_EQ(ProgressLine(3, 120, 25000000, 100000000, 2.0), "  3/120 files, 25.0 of 100.0 MB, 12.5 MB/s, 6 s left");
    // With no time passed there is no rate to divide by, so rate and time left are omitted.
    EXPECT_EQ(ProgressLine(0, 5, 0, 1000, 0.0), "0/5 files, 0.0 of 0.0 MB");
    // A share of the files' bytes only where the package is the smaller: the package's own
    // texts and table would make a few small files look larger.
    EXPECT_EQ(ResultLine("out.exe", 123456, 2, 2000, 500),
              "wrote out.exe (123456 bytes): 2 files, 2000 bytes, packed into 500 bytes (25.0 % of their size)");
    EXPECT_EQ(ResultLine("out.exe", 70000, 3, 236, 864),
              "wrote out.exe (70000 bytes): 3 files, 236 bytes, packed into 864 bytes");
    EXPECT_EQ(ResultLine("p.pkg", 800, 1, 0, 800), "wrote p.pkg (800 bytes): 1 file, 0 bytes, packed into 800 bytes");

    // On a terminal the line is rewritten in place at most every tenth of a second and
    // cleared at the end; verbose adds a line per file.
    std::FILE* screen = std::tmpfile();
    std::FILE* report = std::tmpfile();
    ASSERT_TRUE(screen && report);
    // The clock is a lambda over this variable, so the test moves time by hand instead of waiting.
    double now = 10.0;
    std::vector<TPackFile> files(2);
    files[0].data.assign(1000000, 1);
    files[1].data.assign(3000000, 2);
    TPackProgress progress(files, TVerbosity::Verbose, screen, report, [&now] { return now; });
    progress.BytesRead(500000);  // first: shown
    now += 0.05;
    progress.BytesRead(500000);  // too soon: not shown
    TFileInfo entry;
    entry.Name = "a.txt";
    entry.ExtractedSize = 1000000;
    entry.StoredSize = 1000;
    // Now 1.0 s has passed since the start: 1.0 MB in 1.0 s is 1.0 MB/s, and the remaining 3.0 MB
    // take 3 s. The line is due again, as a tenth of a second is long over.
    now += 0.95;
    progress.FileDone(files[0], entry);
    progress.Finish();
    const auto contents = [](std::FILE* file) {
        // The size comes from the position, which stands at the end after the writes. C also asks
        // for a reposition such as rewind between writing a stream and reading it.
        std::string text(static_cast<size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
        return text;
    };
    const std::string first = "0/2 files, 0.5 of 4.0 MB";  // no time has passed: no rate yet
    const std::string second = "1/2 files, 1.0 of 4.0 MB, 1.0 MB/s, 3 s left";
    // Each shown line is a return, the text, a return, blanks over the text and a return. The
    // first is cleared before the report line of FileDone, so the two do not mix when both go to
    // one terminal.
    EXPECT_EQ(contents(screen), "\r" + first + "\r" + std::string(first.size(), ' ') + "\r" + "\r" + second + "\r" +
                                    std::string(second.size(), ' ') + "\r");
    EXPECT_EQ(contents(report), "a.txt: 1000000 -> 1000 bytes\n");
    std::fclose(screen);
    std::fclose(report);
}

#ifndef _WIN32
// Links are packed as the files they point to, under their own names; a link to a folder, a
// device or a pipe is refused, naming the manifest's line.
TEST_F(PackerBuild, LinksAndDevicesInTheFolderWalk)
{
    namespace fs = std::filesystem;
    TTempFolder outside;
    PutFileText(outside.File("secret.txt"), "outside");
    fs::create_symlink(outside.File("secret.txt"), dir_.File("files/outside-link.txt"));
    // A relative target is resolved from the link's own folder, so this points to
    // files/readme.txt.
    fs::create_symlink("readme.txt", dir_.File("files/sibling-link.txt"));
    // The comma makes Write run before the path is handed to LoadManifest.
    std::unique_ptr<TManifest> manifest = LoadManifest((Write("manifest.ini", "[Files]\nfiles/\n"), dir_.File("manifest.ini")));
    std::vector<std::string> names;
    for (const TPackFile& file : manifest->content.files)
        names.push_back(file.name);
    // Sorted by name, with the links in among the files under the names they have here, not those
    // of their targets.
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "docs\\deep\\note.txt", "docs\\guide.txt", "outside-link.txt",
                                               "readme.txt", "setup.inf", "sibling-link.txt"}));
    const TPackageReport report = DescribePackage(BuildPackage(manifest->content), "");
    EXPECT_EQ(report.problems, 0) << report.text;

    fs::remove(dir_.File("files/outside-link.txt"));
    fs::remove(dir_.File("files/sibling-link.txt"));
    // Links to folders: all named in one refusal, or followed when asked, under their own names.
    fs::create_symlink(outside.Path(), dir_.File("files/folder-link"));
    fs::create_symlink(dir_.File("files/docs/deep"), dir_.File("files/docs/deep-link"));
    const std::string refusal = BuildError("\n[Files]\nfiles/\n");
    EXPECT_NE(refusal.find("manifest.ini(3): 2 links to folders are not followed:\n  " + dir_.File("files/docs/deep-link") +
                           "\n  " + dir_.File("files/folder-link") + "\n(build with --follow-links"),
              std::string::npos)
        << refusal;
    Write("manifest.ini", "[Files]\nfiles/\n");
    names.clear();
    const auto followed = LoadManifest(dir_.File("manifest.ini"), "", true);
    for (const TPackFile& file : followed->content.files)
        names.push_back(file.name);
    // deep-link comes before deep because the hyphen sorts before the path separator. note.txt is
    // packed twice, once by each way.
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "docs\\deep-link\\note.txt", "docs\\deep\\note.txt",
                                               "docs\\guide.txt", "folder-link\\secret.txt", "readme.txt", "setup.inf"}));
    // A link back into a folder the walk is in would never end.
    fs::remove(dir_.File("files/docs/deep-link"));
    // up lies in docs/deep and leads back to docs, so a walk that follows it would meet
    // docs/deep/up again inside itself.
    fs::create_symlink(dir_.File("files/docs"), dir_.File("files/docs/deep/up"));
    try {
        LoadManifest(dir_.File("manifest.ini"), "", true);
        ADD_FAILURE() << "a loop was followed";
    } catch (const EManifestError& error) {
        // The message gives the link as it was reached but the target resolved, hence canonical.
        EXPECT_NE(std::string(error.what()).find(dir_.File("files/docs/deep/up") + " is a link to " + fs::canonical(dir_.File("files/docs")).string() +
                                                 ", a folder it lies in: following it would never end"),
                  std::string::npos)
            << error.what();
    }
    fs::remove(dir_.File("files/docs/deep/up"));
    fs::remove(dir_.File("files/folder-link"));

    // Reading /dev/zero never ends, so the kind of file has to be checked before its bytes are
    // read.
    EXPECT_NE(BuildError("[Files]\nzero = /dev/zero\n")
                  .find("manifest.ini(2): /dev/zero is not a regular file (a device, pipe or socket)"),
              std::string::npos)
        << BuildError("[Files]\nzero = /dev/zero\n");
    EXPECT_NE(BuildError("[Setup]\nDialogs = /dev/zero\n").find("manifest.ini(2): /dev/zero is not a regular file"),
              std::string::npos);
    // Without a closing slash the line names a file, so a folder there is refused; files/ would
    // pack it.
    EXPECT_NE(BuildError("[Files]\nfiles\n").find("manifest.ini(2): " + dir_.File("files") + " is a folder"),
              std::string::npos)
        << BuildError("[Files]\nfiles\n");
}
#endif

}  // namespace

TEST_F(PackerBuild, AWebFileBecomesTheComponentsSizeAndHash)
{
    std::filesystem::create_directories(dir_.File("web"));
    WriteStorage("web/grid.stg");
    const std::string storage = ReadFileText(dir_.File("web/grid.stg"));
    // A name beyond ASCII goes into the description in the code page, and is found on disk.
    Write("web/gr\xC3\xAF" "d.stg", storage);
    // The text is split after \xAF because d is a hexadecimal digit and would be taken into the
    // escape.
    Write("components.txt", "[grid]\r\nWebFile = web\\gr\xC3\xAF" "d.stg\r\n");
    auto manifest = ParseManifest("[Setup]\nComponentInf = components.txt\n[Components]\ngrid\nlang\n"
                                  "[ComponentInfLines]\n\"[lang]\"\nWebAddress = http://example.com/lang.stg\n"
                                  "WEBFILE=web/grid.stg\n",
                                  dir_.File("manifest.ini"));
    LoadManifestFiles(*manifest, dir_.Path());
    // The expected size and hash are taken from the storage file itself, not from fixed numbers,
    // so the test holds however the writer lays it out.
    TSha256 hash;
    hash.Update(storage.data(), storage.size());
    const std::string sha = DigestHex(hash.Finish());
    const std::string size = "WebSize=" + std::to_string(storage.size());
    // A WebFile line gives way to WebSize and WebSHA256 in its place, whatever the case of the
    // key, and other lines stay as written. The manifest's own lines come first, those of the
    // ComponentInf file after them.
    EXPECT_EQ(manifest->content.header.ComponentInfLines.Text(),
              "[lang]\r\nWebAddress = http://example.com/lang.stg\r\n" + size + "\r\nWebSHA256=" + sha +
                  "\r\n[grid]\r\n" + size + "\r\nWebSHA256=" + sha + "\r\n");

    EXPECT_NE(BuildError("[Components]\ngrid\n[ComponentInfLines]\n\"[grid]\"\nWebFile = web\\gone.stg\n")
                  .find("cannot read the WebFile"),
              std::string::npos);
#ifndef _WIN32
    EXPECT_NE(BuildError("[Components]\ngrid\n[ComponentInfLines]\n\"[grid]\"\nWebFile = /dev/zero\n")
                  .find("is not a regular file"),
              std::string::npos);
#endif
    // The file would give the same two values, so having both is refused rather than choosing one.
    EXPECT_NE(BuildError("[Components]\ngrid\n[ComponentInfLines]\n\"[grid]\"\nWebSize=5\nWebFile = web\\grid.stg\n")
                  .find("[GRID] gives WebSize or WebSHA256 and a WebFile"),
              std::string::npos);
    // A file the component setup could not open would be published and never install.
    const struct {
        const char* name;
        // cut.stg lacks its last 3 bytes, and the error on it names the directory: that is what
        // lies at the end of this storage file.
        std::string bytes;
        const char* problem;
    } unreadable[] = {
        {"empty.stg", "", "the file (0 bytes) is too short for its header"},
        {"text.stg", "a storage file's bytes", "the file (22 bytes) is too short for its header"},
        {"cut.stg", storage.substr(0, storage.size() - 3), "the directory is cut short"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        Write(std::string("web/") + c.name, c.bytes);
        const std::string error =
            BuildError(std::string("[Components]\ngrid\n[ComponentInfLines]\n\"[grid]\"\nWebFile = web/") + c.name + "\n");
        EXPECT_NE(error.find("manifest.ini(5): the WebFile "), std::string::npos) << error;
        EXPECT_NE(error.find(std::string(c.name) + " is not a storage file the component setup can read: " + c.problem),
                  std::string::npos)
            << error;
    }
}

// A component description the setup program would refuse is refused when it is packed,
// with the setup's own words and the line that gives it: a line of the manifest, or of the
// ComponentInf file it names.
TEST_F(PackerBuild, ADescriptionTheSetupRefusesNamesItsLine)
{
    const std::string refuses = "the setup program refuses the component description: ";
    std::filesystem::create_directories(dir_.File("web"));
    WriteStorage("web/grid.stg");
    Write("bad.txt", "[Grid]\r\n; its storage file\r\nWebSHA256=xyz\r\n");
    const struct {
        const char* name;
        std::string manifest;
        std::string message;  // "accepted"
    } cases[] = {
        {"a file count", "[Components]\nGrid\n[ComponentInfLines]\n\"[Grid]\"\nFileCount=99999999\n",
         "manifest.ini(5): " + refuses + "The component \"Grid\" declares 99999999 files; at most 65535 are allowed."},
        {"a version of fewer than three dots, read as 0.0.0.0",
         "[Components]\nGrid\n[ComponentInfLines]\n\"[Grid]\"\nFileCount=1\nFile1=C:\\g.dll,1.x\n", "accepted"},
        {"a version after a WebFile",
         "[Components]\nGrid\n[ComponentInfLines]\n\"[Grid]\"\nWebFile=web/grid.stg\nFileCount=1\nFile1=C:\\g.dll,1.x.0.0\n",
         "manifest.ini(7): " + refuses + "The component \"Grid\" names the file \"C:\\g.dll\" with the version"},
        {"a line of the ComponentInf file", "[Setup]\nComponentInf = bad.txt\n[Components]\nGrid\n",
         "manifest.ini(2): line 3 of bad.txt: " + refuses + "The component \"Grid\" gives \"xyz\" as the SHA-256"},
        {"a name climbing out", "[Components]\nGrid\n..\\..\\evil\n",
         "manifest.ini(3): " + refuses + "The component \"..\\..\\evil\" cannot be downloaded: its name is not a plain "
                                          "file name (it steps out of its folder with \"..\")."},
        {"a device", "[Components]\nCON\n", "manifest.ini(2): " + refuses + "The component \"CON\" cannot be downloaded"},
        {"a drive", "[Components]\nC:\\abs\n", "manifest.ini(2): " + refuses + "The component \"C:\\abs\" cannot be"},
        {"a long name", "[Components]\n\n" + std::string(3000, 'n') + "\n",
         "manifest.ini(3): " + refuses + "The component \"" + std::string(3000, 'n') + "\" cannot be downloaded"},
        {"a section no component names", "[Components]\nGrid\n[ComponentInfLines]\n\"[Other]\"\nFileCount=99999999\n",
         "accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = BuildError(c.manifest);
        // For accepted there is no such part, and the comparison starts at 0. Comparing just as
        // many characters as the message has leaves the rest of the error free.
        const size_t at = error.find("manifest.ini(");  // after the folder of the test
        EXPECT_EQ(error.substr(at == std::string::npos ? 0 : at, c.message.size()), c.message);
    }
}
