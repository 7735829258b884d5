// The setup program run for real, as a user meets it: its dialogs driven by the robot.
#include <gtest/gtest.h>

#include <windows.h>

#include "PackageWriter.h"
#include "SetupProcess.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "rtl/win/Registry.h"
#include "rtl/win/WideText.h"
#include "setup/ybTypes.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "ybDialogIDs.h"

namespace {

// SetUp prepares a package that needs no folder choice, and each test completes content before it
// constructs TSetupProcess with it. From then on the test finds the dialogs by their captions,
// answers them through the robot and checks the exit code, usually together with what lies in the
// target folder. The order of the calls in a test is the order in which the user meets the
// dialogs, since one has to be answered before the next can be waited for.
class SetupDialogsRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        // A plain assignment: tests that need more flags add them with |=, while the folder
        // browser tests replace the value by pfAskFolder, which drops pfDefaultFolder so that
        // setup has to ask.
        content.header.Flags = pfDefaultFolder;
        content.header.DefaultFolder = Target();
    }
    std::string Target() const { return temp.File("target"); }

    // A fixture member outlives the TSetupProcess that a test body holds as a local, so the folder
    // is still there when that object is destroyed.
    TTempFolder temp;
    TPackageContent content;
};

TEST_F(SetupDialogsRunTest, AWrongPasswordIsRefusedUntilTheRightOneExtracts)
{
    content.password = "Secret";
    // The last value is an index into the header's TargetFolders; -1 means none of them, and the
    // file goes to the target folder itself.
    content.files.push_back({"secret.txt", PatternBytes(3000, 1), true, -1});
    TSetupProcess setup(temp, content);

    HWND dialog = setup.Window(content.messages[msgPasswordCaption]);
    EXPECT_EQ(setup.robot.ControlText(dialog, IDC_DLG_TEXT), content.messages[msgPasswordPrompt]);
    // Differs from the password only in the case of its first letter, so a comparison that ignored
    // case would let it through.
    setup.robot.Type(dialog, IDC_PASSWORD, "secret");
    setup.robot.Click(dialog, IDOK);
    setup.robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, content.messages[msgWrongPassword]);
    // The refusal must leave the very same window open for the next try, since the steps below go
    // on using its handle.
    EXPECT_TRUE(IsWindow(dialog));
    // One typed letter must already take the refusal message away, before OK is pressed again;
    // SetText then puts the complete password in.
    setup.robot.Type(dialog, IDC_PASSWORD, "S");
    setup.robot.ExpectControlText(dialog, IDC_PASSWORD_ERR, "");
    setup.robot.SetText(dialog, IDC_PASSWORD, "Secret");
    setup.robot.Click(dialog, IDOK);

    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    const std::vector<uint8_t>& data = content.files[0].data;
    EXPECT_EQ(ReadFileText(Target() + "\\secret.txt"), std::string(data.begin(), data.end()));
}

TEST_F(SetupDialogsRunTest, EscapeAtThePasswordAbortsTheRun)
{
    content.password = "Secret";
    content.files.push_back({"secret.txt", PatternBytes(30, 1), false, -1});
    TSetupProcess setup(temp, content);
    HWND dialog = setup.Window(content.messages[msgPasswordCaption]);
    setup.robot.PressKey(dialog, VK_ESCAPE);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FileExists(Target() + "\\secret.txt"));
}

TEST_F(SetupDialogsRunTest, ASilentRunWhosePasswordIsRefusedExitsWithEight)
{
    // A silent package still asks for its password; cancelled, the run ends as a failure.
    content.password = "Secret";
    // The |= keeps pfDefaultFolder, without which a silent run would have no target folder.
    content.header.Flags |= pfSilent;
    content.files.push_back({"secret.txt", PatternBytes(30, 1), false, -1});
    // The log has a fixed place that the Ignore test uses too; an entry left there by an earlier
    // run could satisfy the search below.
    RemoveFile("C:\\ybdialogs-setup.log");
    TSetupProcess setup(temp, content);
    HWND dialog = setup.Window(content.messages[msgPasswordCaption]);
    setup.robot.PressKey(dialog, VK_ESCAPE);
    // No closing box is waited for here: a silent run puts that text in the log, which the next
    // lines check.
    EXPECT_EQ(setup.ExitCode(), 8);
    const std::string log = ReadFileText("C:\\ybdialogs-setup.log");
    EXPECT_NE(log.find("Error (Setup Message Code 261): \r\n\r\nSetup aborted."), std::string::npos) << log;
    EXPECT_FALSE(FileExists(Target() + "\\secret.txt"));
    RemoveFile("C:\\ybdialogs-setup.log");
}

TEST_F(SetupDialogsRunTest, CancelStopsTheExtractionAndStillCleansUp)
{
    // Enough encrypted data that the extraction is still running when Cancel arrives; the
    // first file goes to the temporary folder, which is cleaned up even after a cancel.
    content.password = "pw";
    content.header.Flags |= pfDeleteTempFolder;
    // In an empty list this folder gets index 0. TempFolderIndex names it as the temporary folder
    // by that index, and the 0 at the end of the scratch.tmp entry sends the file there.
    content.header.TargetFolders.Add(temp.File("scratch"));
    content.header.TempFolderIndex = 0;
    content.files.push_back({"scratch.tmp", PatternBytes(1000, 1), false, 0});
    // 3 << 20 bytes are 3 MiB, so the forty files make 120 MiB.
    for (int i = 0; i < 40; ++i)
        content.files.push_back({"big" + std::to_string(i) + ".bin", PatternBytes(3 << 20, i), false, -1});
    TSetupProcess setup(temp, content);

    HWND password = setup.Window(content.messages[msgPasswordCaption]);
    setup.robot.SetText(password, IDC_PASSWORD, "pw");
    setup.robot.Click(password, IDOK);
    HWND progress = setup.Window(content.messages[msgSetupName]);
    EXPECT_EQ(setup.robot.ControlText(progress, IDC_DLG_TEXT), content.messages[msgProgressText]);
    // One click: a second one would race with the dialog closing (the progress dialog's own
    // tests show that a second Cancel changes nothing).
    setup.robot.Click(progress, IDCANCEL);

    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    // big39.bin is the last entry, so its absence shows that the extraction stopped early,
    // wherever Cancel caught it.
    EXPECT_FALSE(FileExists(Target() + "\\big39.bin"));
    EXPECT_FALSE(FileExists(temp.File("scratch\\scratch.tmp")));
}

TEST_F(SetupDialogsRunTest, AnErrorThatNoStepTellsIsShownAndTheRunAborts)
{
    // A setup INF line whose number is none: the processor raises, no step shows it.
    const std::string inf = "[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\dialog-run:N=DWORD:xyz\r\n";
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    content.files.push_back({"setup.inf", std::vector<uint8_t>(inf.begin(), inf.end()), false, -1});
    content.header.SetupInfIndex = 1;
    TSetupProcess setup(temp, content);
    HWND error = setup.Window("Error");
    // The text of a message box is its static control 0xFFFF.
    const std::string text = setup.robot.ControlText(error, 0xFFFF);
    EXPECT_NE(text.find("setup.inf"), std::string::npos) << text;
    EXPECT_NE(text.find("'xyz' is not a valid integer value"), std::string::npos) << text;
    setup.robot.PressKey(error, VK_RETURN);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
}

// Ignore at a file that cannot be written: the run goes on as chosen, but it did not install
// the product as packed, so it ends with exit code 8 and the log names the file and why.
TEST_F(SetupDialogsRunTest, IgnoreAtAFileGoesOnAndTheRunEndsWithEight)
{
    const char* const log = "C:\\ybdialogs-setup.log";
    RemoveFile(log);
    content.files.push_back({"blocked\\a.txt", PatternBytes(10, 1), false, -1});
    content.files.push_back({"b.txt", PatternBytes(20, 2), false, -1});
    // Target has to exist first, because the next line puts a plain file named blocked in it. That
    // file takes the name of the folder that blocked\a.txt needs, while b.txt can still be
    // written.
    ASSERT_TRUE(ForceFolders(Target()));
    PutFileText(Target() + "\\blocked", "a file where a folder should be");
    TSetupProcess setup(temp, content);

    HWND error = setup.robot.WaitForDialogShowing("Error", "Cannot write to file:", true);
    setup.robot.Click(error, IDIGNORE);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_TRUE(FileExists(Target() + "\\b.txt"));
    const std::string text = FileExists(log) ? ReadFileText(log) : "";
    EXPECT_NE(text.find("Error (Setup Extract Files Code 261): \r\n\r\nSkipped (Ignore): \"" + Target() +
                        "\\blocked\\a.txt\"\r\n\r\nCannot write to file:"),
              std::string::npos)
        << text;
    RemoveFile(log);
}

TEST_F(SetupDialogsRunTest, DecliningTheWelcomeEndsWithoutAWord)
{
    // <ProductName> is filled in from msgProductName: with "Demo" the caption becomes "Welcome to
    // Demo" and the text "Install Demo?".
    content.messages[msgWelcomeText] = "Install <ProductName>?";
    content.messages[msgWelcomeCaption] = "Welcome to <ProductName>";
    content.messages[msgProductName] = "Demo";
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    TSetupProcess setup(temp, content);
    HWND welcome = setup.Window("Welcome to Demo");
    EXPECT_EQ(setup.robot.ControlText(welcome, IDC_DLG_TEXT), "Install Demo?");
    setup.robot.Click(welcome, IDNO);
    EXPECT_EQ(setup.ExitCode(), 8) << "a declined run installed nothing";
    EXPECT_FALSE(FileExists(Target() + "\\a.txt"));
}

TEST_F(SetupDialogsRunTest, ADeclinedLicenseAbortsTheRun)
{
    // In C++ the doubled backslash leaves two characters, a backslash and an n; setup shows them
    // as a line break, so the control holds a carriage return and a line feed there.
    content.messages[msgLicense] = "Terms\\nand conditions";
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    TSetupProcess setup(temp, content);
    HWND license = setup.Window("License Agreement");
    EXPECT_EQ(setup.robot.ControlText(license, IDC_DLG_TEXT), "Terms\r\nand conditions");
    setup.robot.Click(license, IDNO);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FileExists(Target() + "\\a.txt"));
}

TEST_F(SetupDialogsRunTest, CancellingTheFolderBrowserAsksWhetherToEnd)
{
    content.header.Flags = pfAskFolder;
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    TSetupProcess setup(temp, content);

    HWND browser = setup.Window(content.messages[msgFolderCaption]);
    setup.robot.Click(browser, IDCANCEL);
    HWND question = setup.Window(content.messages[msgSetupName]);
    EXPECT_NE(ChildTexts(question).find(content.messages[msgCancelFolder]), std::string::npos);
    setup.robot.Click(question, IDNO);

    // The second browser has the same caption as the first, so the old handle goes along to tell
    // the two apart; the second question is waited for in the same way.
    HWND again = setup.Window(content.messages[msgFolderCaption], browser);
    setup.robot.Click(again, IDCANCEL);
    HWND second = setup.Window(content.messages[msgSetupName], question);
    setup.robot.Click(second, IDYES);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
}

TEST_F(SetupDialogsRunTest, TheFolderBrowserChoosesAFolderOutsideTheCodePage)
{
    content.header.Flags = pfAskFolder;
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    const std::string chosen = temp.File("\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430");  // Установка
    // The folder must exist before the browser opens, or it could not be selected there. The wide
    // call takes a name that the ANSI code page cannot hold.
    ASSERT_TRUE(CreateDirectoryW(Wide(chosen), nullptr));
    TSetupProcess setup(temp, content);

    HWND browser = setup.Window(content.messages[msgFolderCaption]);
    setup.robot.SelectFolder(browser, chosen);
    setup.robot.Click(browser, IDOK);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_TRUE(OnDisk(chosen + "\\a.txt"));
}

TEST_F(SetupDialogsRunTest, APackagesOwnDialogsReplaceTheProgramsTemplates)
{
    content.messages[msgLicense] = "Terms";
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    content.header.Flags |= pfCustomDialogs;
    // The library is read as raw bytes and goes into the package compressed, under the name
    // DIALOGS; pfCustomDialogs announces what this data supplies.
    const std::string library = ReadFileText(TestProgramFolder() + "\\customdialogs.dll");
    TSetupProcess setup(temp, content,
                        {{"DIALOGS", CompressData(std::vector<uint8_t>(library.begin(), library.end()), 6)}});
    // The license dialog keeps its template's caption, which the package's library changed.
    HWND license = setup.Window("Packaged License Agreement");
    setup.robot.Click(license, IDYES);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_TRUE(FileExists(Target() + "\\a.txt"));
}

TEST_F(SetupDialogsRunTest, AnEarlierVersionIsRemovedWhenTheUserAgrees)
{
    // The process id keeps the key apart from that of another test process or of a real product.
    const std::string product = "ybtests earlier " + std::to_string(GetCurrentProcessId());
    const std::string uninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    const std::string trace = temp.File("uninstalled.txt");
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(uninstallKey, true));
    // This command must not be the one that setup runs; the trace file written by SilentUninstall
    // proves which of the two was taken.
    EXPECT_TRUE(Ok(registry.WriteString("UninstallString", "never-run.exe")));
    // The paths are quoted because they may hold blanks. touch_file.exe gets the trace path and
    // the text gone, which the test reads back at the end.
    EXPECT_TRUE(Ok(registry.WriteString("SilentUninstall", "\"" + TestProgramFolder() + "\\touch_file.exe\" \"" + trace + "\" gone")));
    registry.CloseKey();
    content.header.EarlierProducts.Add(product);
    content.files.push_back({"a.txt", PatternBytes(10, 1), false, -1});
    TSetupProcess setup(temp, content);

    setup.AnswerEarlierVersion(content.messages[msgSetupName], product, IDYES);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_EQ(ReadFileText(trace), "gone");
    registry.DeleteKey(uninstallKey);
}

}  // namespace
