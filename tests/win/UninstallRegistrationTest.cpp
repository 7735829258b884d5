/*
 * Checks how TUninstallINF registers a product for removal, finds its uninstall command again and
 * writes the information file the uninstaller is given. The tests fill the object's title,
 * commands and lists, call RegisterUninstall or SaveUninstallInfo, and compare the result with
 * exact registry values and file text. SaveUninstallInfo covers both halves: it writes the file
 * and, when there is a product title, the registration with the file's hash. The tests work on the
 * real HKEY_LOCAL_MACHINE, so the account running them needs write access there.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "crypto/Sha256.h"
#include "install/win/qxUninstInt.h"
#include "rtl/FileStream.h"
#include "support/TestSupport.h"
#include "win/InfTestSupport.h"

namespace {

const char* const kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
// Has the length of a SHA-256 digest in hex, 64 digits, but matches no file used here.
// RegisterUninstall is expected to store it exactly as passed.
const std::string kHash(64, 'a');

// Gives the digest as hex text, the form in which the registration keeps it, so the two can be
// compared as strings.
std::string TextSha256(const std::string& text)
{
    TSha256 hash;
    hash.Update(text.data(), text.size());
    return DigestHex(hash.Finish());
}

// A product of its own, registered under HKEY_LOCAL_MACHINE and removed afterwards.
class UninstallTest : public ::testing::Test {
protected:
    // gtest also runs this after a failed ASSERT, so a test that stops halfway still has its
    // registration removed.
    void TearDown() override
    {
        RemoveRegTree(HKEY_LOCAL_MACHINE, ProductKey());
        RemoveIconEntry();
    }

    std::string ProductKey() const { return kUninstallKeyPrefix + product_; }
    std::string InfoPath() const { return temp_.File(product_ + ".del"); }
    // The folder is read from the registry because it differs between machines and between the
    // 32-bit and 64-bit views.
    static std::string Uninstaller()
    {
        return ReadRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir") + "\\Orvelt\\qxUninst.exe";
    }
    // The icon entry, then the icon key and its parent when nothing else is left in them.
    void RemoveIconEntry() const
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // The inner key comes first: while it exists, it counts as a subkey of Software\Orvelt and
        // keeps that key from being empty.
        for (const char* key : {kUninstallIconsKey, "Software\\Orvelt"}) {
            if (!registry.OpenKey(std::string("\\") + key, false))
                return;
            registry.DeleteValue(product_);
            // Both values and subkeys must be gone. Entries of other installed products therefore
            // keep the key, and the return below then leaves its parent alone too.
            const bool empty = registry.GetValueNames().empty() && registry.GetKeyNames().empty();
            registry.CloseKey();
            if (!empty)
                return;
            registry.DeleteKey(std::string("\\") + key);
        }
    }
    static DWORD UninstallKeyCount()
    {
        // Gives 0 when the key cannot be opened, the same answer as for a key without subkeys.
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return 0;
        DWORD count = 0;
        // Only the fifth argument, the number of direct subkeys, is asked for; the other results
        // are declined with null.
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(key);
        return count;
    }

    TTempFolder temp_;
    // gtest builds a new fixture for each test, so the name is made anew each time. Its blank also
    // ends up in InfoPath, which makes the quoting in the commands matter.
    const std::string product_ = UniqueTestName("ybtests Product");
    TUninstallINF uninstall_;
};

TEST_F(UninstallTest, RegistersTheProductForTheUninstaller)
{
    uninstall_.ProductTitle = product_;
    uninstall_.IconText = "C:\\App\\app.exe,1";
    ASSERT_TRUE(uninstall_.RegisterUninstall(InfoPath(), kHash)) << TakeError().Message;

    // Both paths hold blanks: quoted, two blanks between the parts, one at the end.
    const std::string u = "\"" + Uninstaller() + "\"", f = "\"" + InfoPath() + "\"";
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "DisplayName"), product_);
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "UninstallString"), u + "  " + f + " ");
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "SilentUninstall"), u + "  /silent " + f + " ");
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallIconsKey, product_), "C:\\App\\app.exe,1");
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), kInfoFileHashValue), kHash);
    // The key is reported with its root spelled out, the same text that SaveUninstallInfo puts
    // under [UninstallKey], followed there by =*.
    EXPECT_EQ(uninstall_.RegisteredKey, "HKEY_LOCAL_MACHINE\\" + ProductKey());
}

TEST_F(UninstallTest, AnEmptyIconTextWritesNoIconEntry)
{
    uninstall_.ProductTitle = product_;
    ASSERT_TRUE(uninstall_.RegisterUninstall(InfoPath(), kHash)) << TakeError().Message;
    // The icon key is expected even without an entry for this product; TearDown removes it again
    // if it is left empty.
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallIconsKey));
    EXPECT_FALSE(ReadRegValue(HKEY_LOCAL_MACHINE, kUninstallIconsKey, product_).exists);
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "DisplayName"), product_);
}

TEST_F(UninstallTest, AnEmptyProductNameRegistersNothing)
{
    // With no product name there is no key to look up, so the test compares the number of
    // uninstall keys before and after.
    const DWORD before = UninstallKeyCount();
    uninstall_.AfterUninstallCmd = "C:\\after.exe";
    ASSERT_TRUE(uninstall_.SaveUninstallInfo(InfoPath())) << TakeError().Message;
    EXPECT_EQ(UninstallKeyCount(), before);
    EXPECT_EQ(uninstall_.RegisteredKey, "");
    // No registration, so no line that would name it.
    EXPECT_EQ(ReadFileText(InfoPath()),
              "[General]\r\nProgramName=\r\nAfterUninstall=C:\\after.exe\r\nAfterUninstallParamString=\r\n");
}

TEST_F(UninstallTest, FindsTheSilentCommandFirstThenThePlainOne)
{
    uninstall_.ProductTitle = product_;
    ASSERT_TRUE(uninstall_.RegisterUninstall(InfoPath(), kHash)) << TakeError().Message;
    const std::string silent = ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "SilentUninstall");
    const std::string plain = ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), "UninstallString");
    ASSERT_NE(silent, plain);

    // A fresh object with no title or lists: what it finds can come only from the name passed in
    // and the registry.
    const TUninstallINF finder;
    const auto Found = [&finder](const std::string& product) {
        // Starts with a text no lookup would give, so an empty result proves that the call cleared
        // it. Success with an empty command means nothing is registered; failure is kept for a
        // lookup that went wrong.
        std::string command = "not set";
        EXPECT_TRUE(finder.FindUninstallCommand(product, command)) << product << ": " << TakeError().Message;
        return command;
    };
    EXPECT_EQ(Found(product_), silent);
    ASSERT_TRUE(DeleteRegValue(HKEY_LOCAL_MACHINE, ProductKey(), "SilentUninstall"));
    EXPECT_EQ(Found(product_), plain);
    // The product's key still exists with its DisplayName, so the next check covers a key without
    // commands, and the one after it a key that is missing.
    ASSERT_TRUE(DeleteRegValue(HKEY_LOCAL_MACHINE, ProductKey(), "UninstallString"));
    EXPECT_EQ(Found(product_), "");
    EXPECT_EQ(Found(product_ + " never installed"), "");
    EXPECT_EQ(Found(""), "");

    // A command that is not text is not taken for none: the lookup fails.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\" + ProductKey(), false));
    // SilentUninstall is already deleted, so the lookup gets as far as this value and meets a
    // number where it needs text.
    ASSERT_TRUE(registry.WriteInteger("UninstallString", 1));
    std::string command;
    EXPECT_FALSE(finder.FindUninstallCommand(product_, command));
    EXPECT_EQ(TakeError().Message, "Invalid data type for 'UninstallString'");
}

TEST_F(UninstallTest, TheInformationFileHoldsItsSectionsInOrder)
{
    uninstall_.ProductTitle = product_;
    uninstall_.AfterUninstallCmd = "C:\\Windows\\notepad.exe";
    uninstall_.AfterUninstallArgs = "C:\\App\\bye.txt";
    uninstall_.FileList.Add("C:\\App\\app.exe");
    uninstall_.FileList.Add("C:\\App\\Data\\data.bin");
    uninstall_.FolderList.Add("C:\\App");
    uninstall_.FolderList.Add("C:\\App\\Data");
    // Keys from KeyList are written as "key=*", values from ValueList as "key=name". The App key
    // is in both lists but gets a single line: it keeps its first place from KeyList and ends in
    // Version instead of *.
    uninstall_.KeyList.Add("HKEY_CURRENT_USER\\Software\\Firm\\App");
    uninstall_.KeyList.Add("HKEY_CURRENT_USER\\Software\\Firm");
    uninstall_.ValueList.Add("HKEY_CLASSES_ROOT\\.app=");
    uninstall_.ValueList.Add("HKEY_CURRENT_USER\\Software\\Firm\\App=Version");
    ASSERT_TRUE(uninstall_.SaveUninstallInfo(InfoPath())) << TakeError().Message;

    EXPECT_EQ(ReadFileText(InfoPath()),
              "[Files]\r\nC:\\App\\app.exe\r\nC:\\App\\Data\\data.bin\r\n"
              "[Folders]\r\nC:\\App\r\nC:\\App\\Data\r\n"
              "[General]\r\nProgramName=" + product_ + "\r\nAfterUninstall=C:\\Windows\\notepad.exe\r\n"
              "AfterUninstallParamString=C:\\App\\bye.txt\r\n"
              "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Firm\\App=Version\r\n"
              "HKEY_CURRENT_USER\\Software\\Firm=*\r\nHKEY_CLASSES_ROOT\\.app=\r\n"
              "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\" + ProductKey() + "=*\r\n");
}

TEST_F(UninstallTest, ASecondInstallationMovesFilesAndFoldersAndAddsToTheRegistrySection)
{
    uninstall_.ProductTitle = product_;
    uninstall_.FileList.Add("C:\\App\\one.exe");
    uninstall_.FolderList.Add("C:\\App");
    uninstall_.KeyList.Add("HKEY_CURRENT_USER\\Software\\One");
    ASSERT_TRUE(uninstall_.SaveUninstallInfo(InfoPath())) << TakeError().Message;

    // A separate object with empty lists, so the folder and the One key in the final text can come
    // only from the file the first run left.
    TUninstallINF second;
    second.ProductTitle = product_;
    second.AfterUninstallCmd = "C:\\two.exe";
    second.FileList.Add("C:\\App\\two.exe");
    second.ValueList.Add("HKEY_CURRENT_USER\\Software\\Two=Name");
    // The new [Files] section names two.exe alone, while [Registry] keeps the One line and gains
    // Two after it. The stored hash must be taken after the last section is written, because it is
    // compared with the digest of the whole file.
    ASSERT_TRUE(second.SaveUninstallInfo(InfoPath())) << TakeError().Message;

    // Folders had nothing new and stays where it was; Files moves to the end.
    EXPECT_EQ(ReadFileText(InfoPath()),
              "[Folders]\r\nC:\\App\r\n"
              "[General]\r\nProgramName=" + product_ + "\r\nAfterUninstall=C:\\two.exe\r\n"
              "AfterUninstallParamString=\r\n"
              "[Registry]\r\nHKEY_CURRENT_USER\\Software\\One=*\r\nHKEY_CURRENT_USER\\Software\\Two=Name\r\n"
              "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\" + ProductKey() + "=*\r\n"
              "[Files]\r\nC:\\App\\two.exe\r\n");
    // The registration vouches for the file as it is now, not as the first run wrote it.
    EXPECT_EQ(ReadRegText(HKEY_LOCAL_MACHINE, ProductKey(), kInfoFileHashValue), TextSha256(ReadFileText(InfoPath())));
}

}  // namespace
