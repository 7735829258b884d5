/*
 * Checks that packages survive the way from writer to reader and that damaged ones are refused.
 * TYBHeaderSL writes its base part and then its extension to a memory stream, and LoadFromStream
 * reads both in that order, passing texts through an optional decoder and the target folders
 * through an optional macro expander. A whole package from BuildPackage goes on with the message
 * table and then the entries' data in table order, which a reader must follow. EncodeFile and
 * DecodeEntry are tested as a pair on single entries, with TFileInfo carrying the sizes and the
 * Compressed mark between them.
 */
#include <gtest/gtest.h>

#include "PackageWriter.h"
#include "rtl/Errors.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"

namespace {

// Plays the macro expander: the first <X> becomes C:\X, the 3 skipped being the length of <X>, and
// a text without it passes unchanged. It reports success in both cases.
TStatus ExpandX(const std::string& text, std::string& expanded)
{
    const size_t at = text.find("<X>");
    expanded = at == std::string::npos ? text : text.substr(0, at) + "C:\\X" + text.substr(at + 3);
    return TStatus::Success();
}

// Gives the text fields values that differ from each other, so that two of them read in the wrong
// order show up. FolderMask has its top bit set, to show that it stays unsigned, and 44000.5 has
// an exact double, so it can be compared for equality.
void FillExtension(TYBHeaderSL& header)
{
    header.TempFolderIndex = 1;
    header.SetupInfIndex = 0;
    header.DefaultFolder = "<ProgramFilesDir>\\Product";
    header.RunCommand = "<X>\\run.exe";
    header.RunParams = "-q";
    header.TargetFolders.Add("<X>\\one");
    header.TargetFolders.Add("plain");
    header.EarlierProducts.Add("<ProductName> 1.0");
    header.FolderMask = 0x80000001u;
    header.UninstallDir = "<X>\\uninst";
    header.UninstallIcon = "icon.ico,0";
    header.AfterUninstallCommand = "after.exe";
    header.AfterUninstallParams = "/x";
    header.Components.Add("zlib");
    header.ComponentInfLines.Add("[zlib]");
    header.ComponentInfLines.Add("File=zlib.dll");
    header.SetFileTime = true;
    header.FileTime = 44000.5;
    header.SelfCopy = true;
    header.SelfCopyPath = "<X>\\copy.exe";
    header.SelfCopyRegKey = "Software\\<ProductName>";
}

class PackageTest : public ::testing::Test {};

TEST_F(PackageTest, TheExtensionRoundTripsFieldByField)
{
    TYBHeaderSL written;
    FillExtension(written);
    TMemoryStream stream;
    EXPECT_TRUE(Ok(written.SaveBase(stream)));
    EXPECT_TRUE(Ok(written.SaveExtension(stream)));
    const TResult<int64_t> end = stream.Position();
    EXPECT_TRUE(Ok(stream.SetPosition(0)));

    TYBHeaderSL read(ExpandX);
    ASSERT_TRUE(read.LoadFromStream(stream));
    // The load must stop exactly where the writing stopped: in a package the message table begins
    // there.
    EXPECT_EQ(stream.Position(), end);
    EXPECT_EQ(read.TempFolderIndex, 1);
    EXPECT_EQ(read.SetupInfIndex, 0);
    EXPECT_EQ(read.DefaultFolder, "<ProgramFilesDir>\\Product");
    EXPECT_EQ(read.RunCommand, "<X>\\run.exe");
    EXPECT_EQ(read.RunParams, "-q");
    EXPECT_EQ(read.TargetFolderCount, 2);
    // Only the target folders go through the expander while loading; RunCommand, UninstallDir and
    // SelfCopyPath keep their <X>.
    EXPECT_EQ(read.TargetFolders.Text(), "C:\\X\\one\r\nplain\r\n");
    EXPECT_EQ(read.EarlierProducts.Text(), "<ProductName> 1.0\r\n");
    EXPECT_EQ(read.FolderMask, 0x80000001u);
    EXPECT_EQ(read.UninstallDir, "<X>\\uninst");
    EXPECT_EQ(read.UninstallIcon, "icon.ico,0");
    EXPECT_EQ(read.AfterUninstallCommand, "after.exe");
    EXPECT_EQ(read.AfterUninstallParams, "/x");
    EXPECT_EQ(read.Components.Text(), "zlib\r\n");
    EXPECT_EQ(read.ComponentInfLines.Text(), "[zlib]\r\nFile=zlib.dll\r\n");
    EXPECT_TRUE(read.SetFileTime);
    EXPECT_EQ(read.FileTime, 44000.5);
    EXPECT_TRUE(read.SelfCopy);
    EXPECT_EQ(read.SelfCopyPath, "<X>\\copy.exe");
    EXPECT_EQ(read.SelfCopyRegKey, "Software\\<ProductName>");

    // Saved again, the target folders stay expanded.
    TMemoryStream again;
    EXPECT_TRUE(Ok(read.SaveExtension(again)));
    EXPECT_TRUE(Ok(again.SetPosition(0)));
    // Made without an expander, so the text compared below is what the stream itself holds.
    TYBHeaderSL reread;
    EXPECT_TRUE(Ok(reread.LoadExtension(again)));
    EXPECT_EQ(reread.TargetFolders[0], "C:\\X\\one");
}

// Latin-1 to UTF-8, as the program takes the package's texts from code page 1252.
std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string text;
    for (const unsigned char b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            // A byte from 0x80 on becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            // Latin-1 and code page 1252 differ only from 0x80 to 0x9F, which these tests do not
            // use.
            text += static_cast<char>(0xC0 | b >> 6);
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

TEST_F(PackageTest, EveryTextEntersThroughTheDecoder)
{
    TYBHeaderSL written;
    FillExtension(written);
    auto entry = std::make_unique<TFileInfo>();
    entry->Name = "caf\xE9\\men\xFC.txt";
    written.Files.push_back(std::move(entry));
    // Appends 0xE9 to each of these text fields. Alone it is no valid UTF-8, so a field that
    // bypassed the decoder would differ from the expected two-byte form.
    for (std::string* text : {&written.DefaultFolder, &written.RunCommand, &written.RunParams, &written.UninstallDir,
                              &written.UninstallIcon, &written.AfterUninstallCommand, &written.AfterUninstallParams,
                              &written.SelfCopyPath, &written.SelfCopyRegKey})
        *text += "\xE9";
    for (TStringList* list : {&written.TargetFolders, &written.EarlierProducts, &written.Components,
                              &written.ComponentInfLines})
        list->Add("\xE9");
    TMemoryStream stream;
    EXPECT_TRUE(Ok(written.SaveBase(stream)));
    EXPECT_TRUE(Ok(written.SaveExtension(stream)));
    EXPECT_TRUE(Ok(stream.SetPosition(0)));

    TYBHeaderSL read(ExpandX, Latin1ToUtf8);
    ASSERT_TRUE(read.LoadFromStream(stream));
    EXPECT_EQ(read.Files[0]->Name, "caf\u00e9\\men\u00fc.txt");
    EXPECT_EQ(read.DefaultFolder, "<ProgramFilesDir>\\Product\u00e9");
    EXPECT_EQ(read.RunCommand, "<X>\\run.exe\u00e9");
    EXPECT_EQ(read.RunParams, "-q\u00e9");
    // The target folders pass through both functions: the first line is expanded, the last one
    // decoded.
    EXPECT_EQ(read.TargetFolders.Text(), "C:\\X\\one\r\nplain\r\n\u00e9\r\n");
    EXPECT_EQ(read.EarlierProducts.Text(), "<ProductName> 1.0\r\n\u00e9\r\n");
    EXPECT_EQ(read.UninstallDir, "<X>\\uninst\u00e9");
    EXPECT_EQ(read.UninstallIcon, "icon.ico,0\u00e9");
    EXPECT_EQ(read.AfterUninstallCommand, "after.exe\u00e9");
    EXPECT_EQ(read.AfterUninstallParams, "/x\u00e9");
    EXPECT_EQ(read.Components.Text(), "zlib\r\n\u00e9\r\n");
    EXPECT_EQ(read.ComponentInfLines.Text(), "[zlib]\r\nFile=zlib.dll\r\n\u00e9\r\n");
    EXPECT_EQ(read.SelfCopyPath, "<X>\\copy.exe\u00e9");
    EXPECT_EQ(read.SelfCopyRegKey, "Software\\<ProductName>\u00e9");
}

TEST_F(PackageTest, WithoutSelfCopyTheExtensionEndsAfterItsByte)
{
    TYBHeaderSL header;
    TMemoryStream stream;
    EXPECT_TRUE(Ok(header.SaveExtension(stream)));
    // 2+2 + 3 empty strings + 4 + 4 + 4 + 4 empty strings + 2 + 2 + 1 + 8 + 1
    EXPECT_EQ(stream.Size(), 4 + 6 + 4 + 4 + 4 + 8 + 2 + 2 + 1 + 8 + 1);
    header.SelfCopy = true;
    TMemoryStream withCopy;
    EXPECT_TRUE(Ok(header.SaveExtension(withCopy)));
    // SelfCopy adds SelfCopyPath and SelfCopyRegKey, here two empty strings of a 2-byte length
    // each: 44 bytes become 48.
    EXPECT_EQ(withCopy.Size(), *stream.Size() + 4);
}

// The bytes of a package header with the given check length and extension counts.
std::vector<uint8_t> RawHeader(int16_t checkLength, int16_t fileCount, int32_t folderCount)
{
    TMemoryStream stream;
    EXPECT_TRUE(Ok(WriteUInt16(stream, pfSilent)));
    EXPECT_TRUE(Ok(WriteInt16(stream, checkLength)));
    // Writes no check bytes for a negative length and all 129 for the length 129, so that case is
    // refused for its length and not because the stream ran out.
    for (int i = 0; i < checkLength && i < 200; ++i)
        EXPECT_TRUE(Ok(WriteUInt8(stream, 0xAA)));
    // Only the count is written, no entries, so a positive fileCount makes the reader take the
    // extension's bytes for the file table.
    EXPECT_TRUE(Ok(WriteInt16(stream, fileCount)));
    TYBHeaderSL extension;
    EXPECT_TRUE(Ok(extension.SaveExtension(stream)));
    std::vector<uint8_t> bytes = stream.Bytes();
    // The target-folder count sits after the two int16 fields and three empty strings.
    const size_t countAt = 4 + static_cast<size_t>(checkLength > 0 ? checkLength : 0) + 2 + 4 + 6;
    // Overwrites the count that SaveExtension wrote, lowest byte first. With a check length of 8
    // it lies at 4 + 8 + 2 + 4 + 6 = 24; this holds because the three strings before it are empty.
    if (countAt + 4 <= bytes.size())
        for (int i = 0; i < 4; ++i)
            bytes[countAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(folderCount) >> (8 * i));
    return bytes;
}

bool Loads(const std::vector<uint8_t>& bytes, TYBHeaderSL& header)
{
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    return header.LoadFromStream(stream);
}

TEST_F(PackageTest, CountsAndLengthsFromTheStreamAreChecked)
{
    TYBHeaderSL empty;
    ASSERT_TRUE(Loads(RawHeader(0, 0, 0), empty));
    EXPECT_EQ(empty.CheckLength, 0);
    EXPECT_TRUE(empty.Files.empty());
    EXPECT_TRUE(empty.Flags & pfSilent);

    TYBHeaderSL negative;
    // Negative counts are read as no entries. TargetFolderCount still keeps its raw -5, so the
    // list and not this field tells how many folders there are.
    ASSERT_TRUE(Loads(RawHeader(8, -3, -5), negative));
    EXPECT_TRUE(negative.Files.empty());
    EXPECT_EQ(negative.TargetFolderCount, -5);
    EXPECT_EQ(negative.TargetFolders.Count(), 0);
    EXPECT_EQ(negative.CheckBlock[7], 0xAA);

    for (int16_t checkLength : {int16_t(129), int16_t(-1), int16_t(-32768)}) {
        TYBHeaderSL bad;
        EXPECT_FALSE(Loads(RawHeader(checkLength, 0, 0), bad)) << checkLength;
    }
    TYBHeaderSL runsPast;
    // After the count 30 bytes remain, and a string takes at least 2, so a million folders cannot
    // be there and the load must fail.
    EXPECT_FALSE(Loads(RawHeader(0, 0, 1000000), runsPast));
    TYBHeaderSL tooManyFiles;
    EXPECT_FALSE(Loads(RawHeader(0, 5, 0), tooManyFiles));
}

TEST_F(PackageTest, EveryTruncationIsRejected)
{
    TPackageContent content;
    FillExtension(content.header);
    content.password = "pw";
    content.files.push_back({"a.txt", PatternBytes(100), true, -1});
    content.files.push_back({"sub\\b.bin", PatternBytes(10), false, 1});
    std::vector<uint8_t> package = BuildPackage(content);
    TYBHeaderSL whole;
    ASSERT_TRUE(Loads(package, whole));
    // LoadFromStream leaves the position at the header's end, before messages and data, so the
    // loop below tries each shorter length from 0 on.
    const size_t headerEnd = [&] {
        TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
        TYBHeaderSL header;
        header.LoadFromStream(stream);
        return static_cast<size_t>(*stream.Position());
    }();
    for (size_t length = 0; length < headerEnd; ++length) {
        TYBHeaderSL header;
        EXPECT_FALSE(Loads(std::vector<uint8_t>(package.begin(), package.begin() + static_cast<long>(length)),
                           header))
            << length;
    }
}

TEST_F(PackageTest, TheSilentSwitchIsSetBeforeTheExtensionFails)
{
    TYBHeaderSL written;
    written.Flags = pfSilent;
    written.TargetFolders.Add("<ProgramFilesDir>\\App");
    TMemoryStream stream;
    EXPECT_TRUE(Ok(written.SaveBase(stream)));
    EXPECT_TRUE(Ok(written.SaveExtension(stream)));
    EXPECT_TRUE(Ok(stream.SetPosition(0)));
    // A macro that cannot be expanded (the registry refuses access) fails the load.
    TYBHeaderSL read([](const std::string&, std::string&) { return Raise("registry"); });
    // The flags belong to the base part, read before the target folders are expanded, so a caller
    // can still learn from a failed load that the run is to be silent.
    EXPECT_FALSE(read.LoadFromStream(stream));
    EXPECT_TRUE(read.Flags & pfSilent);
}

TEST(PackageFolderIndex, AnIndexOutsideTheListNamesTheEntryAndTheIndex)
{
    TYBHeaderSL header;
    for (const int32_t index : {-1, 0, 1, 5}) {
        // The entries get the folder indexes -1, 0, 1 and 5 at positions 0 to 3, so the last is
        // the entry 3 of the message.
        header.Files.push_back(std::make_unique<TFileInfo>());
        header.Files.back()->Name = "file" + std::to_string(index) + ".txt";
        header.Files.back()->FolderIndex = index;
    }
    EXPECT_EQ(FolderIndexRefusal(header), "") << "without a list every entry goes to the run's folder";
    header.TargetFolders.Add("C:\\one");
    header.TargetFolders.Add("C:\\two");
    EXPECT_EQ(FolderIndexRefusal(header), "The package's entry 3 (\"file5.txt\") names the target folder 5, but the "
                                          "package lists 2 target folders (0 to 1).");
    // Of the negative values -1 is accepted beside a list of folders, but -2 is refused.
    header.Files.back()->FolderIndex = -2;
    EXPECT_NE(FolderIndexRefusal(header).find("names the target folder -2"), std::string::npos);
    header.Files.pop_back();
    EXPECT_EQ(FolderIndexRefusal(header), "");
}

TEST_F(PackageTest, NegativeEntrySizesMakeThePackageInvalid)
{
    TYBHeaderSL header;
    header.Files.push_back(std::make_unique<TFileInfo>());
    // SaveBase writes the size as it is; the check is made on loading.
    header.Files.back()->StoredSize = -1;
    TMemoryStream stream;
    EXPECT_TRUE(Ok(header.SaveBase(stream)));
    EXPECT_TRUE(Ok(header.SaveExtension(stream)));
    TYBHeaderSL read;
    EXPECT_TRUE(Ok(stream.SetPosition(0)));
    EXPECT_FALSE(read.LoadFromStream(stream));
}

// For inputs that must fail: hands back the status and leaves the decoded bytes unused, while
// Decode below expects success and returns them.
TStatus DecodeBytes(const std::vector<uint8_t>& stored, const std::string& password, const TFileInfo& entry)
{
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TCountingStream target;
    return DecodeEntry(source, target, password, entry);
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stored, const std::string& password, const TFileInfo& entry)
{
    TReadOnlyMemoryStream source(stored.data(), static_cast<int64_t>(stored.size()));
    TMemoryStream target;
    EXPECT_TRUE(Ok(DecodeEntry(source, target, password, entry)));
    return target.Bytes();
}

// Bytes zlib shrinks: a few dozen random ones over and over.
std::vector<uint8_t> Compressible(size_t size)
{
    // The 61-byte piece repeats from byte 61 on, so 13 bytes hold no repeat of it, and the 13-byte
    // case further down stays uncompressed even though compression is asked.
    const std::vector<uint8_t> piece = PatternBytes(61, 8);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = piece[i % piece.size()];
    return bytes;
}

// An entry holds zlib's stream only when it takes less room than the bytes as they are:
// random bytes and tiny files keep their bytes even when compression is asked. Deflated in
// memory or counted first (as the writer does with a large file), the entry is the same, the
// progress hears of every byte once, and it decodes to the file.
TEST(DecodeEntry, RestoresEveryStoredForm)
{
    // compress is what the file asks for, compressed what the entry must say afterwards.
    struct TCase {
        std::vector<uint8_t> data;
        bool compress;
        std::string password;
        bool compressed;
    };
    const TCase cases[] = {
        {PatternBytes(1000, 9), false, "", false},       {PatternBytes(1000, 9), true, "", false},
        {Compressible(1000), false, "", false},          {Compressible(1000), true, "", true},
        {Compressible(100000), true, "pw", true},        {PatternBytes(150000, 9), true, "secret", false},
        {PatternBytes(13, 9), false, "pw", false},       {Compressible(13), true, "pw", false},
        {{}, false, "", false},                          {{}, true, "pw", false},
    };
    struct TCounter : TPackObserver {
        int64_t bytes = 0;
        void BytesRead(int64_t count) override { bytes += count; }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.data.size()) + (c.compress ? " compress " : " plain ") + c.password);
        TPackFile file{"f", c.data, c.compress, -1};
        std::vector<uint8_t> first;
        // Runs the same file twice: with the normal limit, and with 0, so that small files too
        // take the path meant for large ones.
        for (const int64_t held : {kHeldFileSize, int64_t(0)}) {
            TFileInfo entry;
            std::vector<uint8_t> stored;
            TAppendStream stream(stored);
            TCounter counter;
            EncodeFileTo(file, c.password, 6, stream, entry, &counter, held);
            EXPECT_EQ(entry.Compressed, c.compressed) << held;
            EXPECT_EQ(entry.StoredSize, static_cast<int32_t>(stored.size()));
            // Encryption fills up to whole blocks of 8 bytes: 13 bytes with a password take 16.
            EXPECT_TRUE(entry.StoredSize % 8 == 0 || c.password.empty());
            EXPECT_EQ(counter.bytes, static_cast<int64_t>(c.data.size())) << held;
            EXPECT_EQ(Decode(stored, c.password, entry), file.data);
            // The first round sets the bytes that the second must reproduce.
            if (first.empty())
                first = stored;
            EXPECT_EQ(stored, first) << held;
        }
    }
}

TEST(DecodeEntry, DamagedOrTruncatedCompressedDataFails)
{
    TPackFile file{"f", Compressible(5000), true, -1};
    TFileInfo entry;
    std::vector<uint8_t> stored = EncodeFile(file, "", 6, entry);
    ASSERT_TRUE(entry.Compressed);
    std::vector<uint8_t> damaged = stored;
    // A changed byte in the middle and ten missing at the end must both come back as a
    // DecompressionError, not as shorter or wrong output.
    damaged[stored.size() / 2] ^= 0x55;
    EXPECT_TRUE(FailsWith(DecodeBytes(damaged, "", entry), TErrorKind::DecompressionError));
    std::vector<uint8_t> truncated(stored.begin(), stored.end() - 10);
    EXPECT_TRUE(FailsWith(DecodeBytes(truncated, "", entry), TErrorKind::DecompressionError));
    // Stored plainly, the same bytes do not inflate.
    TPackFile plain{"f", PatternBytes(64, 3), false, -1};
    TFileInfo plainEntry;
    std::vector<uint8_t> plainStored = EncodeFile(plain, "", 6, plainEntry);
    plainEntry.Compressed = true;
    EXPECT_TRUE(FailsWith(DecodeBytes(plainStored, "", plainEntry), TErrorKind::DecompressionError));
}

TEST(DecodeEntry, AnEncryptedEntryYieldsExactlyItsCipherSize)
{
    TPackFile file{"f", PatternBytes(13, 4), false, -1};
    TFileInfo entry;
    const std::vector<uint8_t> stored = EncodeFile(file, "pw", 6, entry);
    // CipherSize keeps the 13 real bytes and StoredSize the 16 stored ones; decoding uses the
    // first to drop the 3 bytes of filling.
    EXPECT_EQ(entry.CipherSize, 13);
    EXPECT_EQ(entry.StoredSize, 16);
    EXPECT_EQ(Decode(stored, "pw", entry), file.data);

    // A table entry claiming more plain bytes than are stored is damaged, not padded out.
    entry.CipherSize = 1 << 30;
    EXPECT_TRUE(FailsWith(DecodeBytes(stored, "pw", entry), TErrorKind::DecompressionError));
}

TEST_F(PackageTest, ABuiltPackageReadsBackWithItsMessagesAndData)
{
    TPackageContent content;
    content.messages = DefaultMessages();
    content.password = "Secret";
    // BuildPackage adds pfEncrypted by itself because a password is given.
    content.header.Flags = pfSilent;
    content.files.push_back({"one.txt", PatternBytes(3000, 1), true, -1});
    content.files.push_back({"empty.txt", {}, false, -1});
    content.files.push_back({"two.bin", PatternBytes(77, 2), false, 0});
    const std::vector<uint8_t> package = BuildPackage(content);

    TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
    TYBHeaderSL header;
    ASSERT_TRUE(header.LoadFromStream(stream));
    EXPECT_EQ(header.Flags, pfSilent | pfEncrypted);
    EXPECT_EQ(header.CheckLength, 8);
    std::string table;
    // Reading the table moves the stream to the first entry's data. The loop then relies on the
    // entries lying one after the other, each StoredSize bytes long.
    ASSERT_TRUE(Ok(ReadStreamString(stream, table)));
    TStringList messages;
    messages.SetText(table);
    EXPECT_EQ(messages.Count(), msgLineCount);
    EXPECT_EQ(messages[msgNumberedFolder], "Copy%d");
    ASSERT_EQ(header.Files.size(), 3u);
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        std::vector<uint8_t> stored(static_cast<size_t>(entry.StoredSize));
        EXPECT_TRUE(Ok(stream.ReadBuffer(stored.data(), entry.StoredSize)));
        EXPECT_EQ(Decode(stored, "Secret", entry), content.files[i].data) << entry.Name;
    }
    // Nothing may follow the last entry.
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(MessageTable, ATrailingLineBreakAddsNoLine)
{
    TStringList with, without;
    with.SetText("a\r\nb\r\n");
    without.SetText("a\r\nb");
    EXPECT_EQ(with.Count(), without.Count());
}

}  // namespace
