// The component step of a real setup run as a person meets it: the choice dialog, the folder
// browser, the questions and the instructions page, played by the robot.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "InfTestSupport.h"
#include "PackageWriter.h"
#include "SetupProcess.h"
#include "components/CompSetupStrings.h"
#include "install/win/ShLinks.h"
#include "install/win/qxWinUtils.h"
#include "pure/StorageTestSupport.h"
#include "pure/CompTestSupport.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Paths.h"
#include "setup/ybTypes.h"
#include "compDialogIDs.h"

namespace {

// Each test here packs a setup program, runs it as a process of its own and answers its component
// dialogs through the robot. The fixture fills content with three components, of which Grid and
// Lang come out as missing; a test changes content first and then hands it to TSetupProcess. From
// there Prompt, WindowWithText and ChooseFolder wait for one window after another, and the test
// ends by reading the closing message, the exit code and the files on disk. A handle passed as
// previous names the window already answered, so that the next one of the same look is waited for.
// The log and the instructions page lie outside the temporary folder and are removed by the
// fixture.
class CompDialogsRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeepLinksOffTheHostDesktop();
        // A log left by an earlier run could otherwise satisfy, or spoil, a search in this run's
        // log.
        RemoveFile(kLogPath);
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        // The ampersand and the angle brackets are there on purpose: Prompt expects them unchanged
        // in the dialog, and the page test passes the same raw name to InstructionsPageText.
        content.messages[msgProductName] = "Demo & <Co>";
        content.header.Flags = pfDefaultFolder;
        content.header.DefaultFolder = temp.File("app");
        content.files = {{"app.txt", PatternBytes(300, 1), true, -1}};
        // Grid is missing because its target does not exist, and its local address points into a
        // folder that is not there. The size of 0 is what the instructions page shows as "None".
        AddComponent("Grid", {"WebAddress=http://example.com/grid.stg", "WebSize=0",
                              "LocalAddress=" + temp.File("nowhere\\grid.stg"), "FileCount=1",
                              "File1=" + GridTarget()});
        // Present lists no files, so there is nothing of it to miss; the instructions page must
        // not mention it.
        AddComponent("Present", {"WebAddress=http://example.com/present.stg", "WebSize=5000"});
        // Only the name of a local address counts in a chosen folder.
        AddComponent("Lang", {"WebAddress=http://example.com/lang.stg?id=7", "WebSize=1572864",
                              "LocalAddress=" + temp.File("elsewhere\\lang.stg"), "FileCount=1",
                              "File1=" + temp.File("shared\\lang.dat") + ",0.0.0.0"});
    }
    void TearDown() override
    {
        // The page lands on the desktop, where the temporary folder's cleanup does not reach. Left
        // there, it would fail the next test that expects no page yet.
        RemoveFile(PagePath());
        RemoveFile(kLogPath);
    }
    // Where the setup program of these tests writes its log.
    static constexpr const char* kLogPath = "C:\\ybdialogs-setup.log";

    // Keeps two lists in step: the name goes into Components, and a section of that name with its
    // lines into the inf text. Present, for example, adds "[Present]", then its WebAddress line,
    // then "WebSize=5000".
    void AddComponent(const std::string& name, const std::vector<std::string>& lines)
    {
        content.header.Components.Add(name);
        content.header.ComponentInfLines.Add("[" + name + "]");
        for (const std::string& line : lines)
            content.header.ComponentInfLines.Add(line);
    }
    std::string GridTarget() const { return temp.File("shared\\grid.dll"); }
    // The desktop is looked up in this process and has to be the same one the setup process writes
    // to.
    static std::string PagePath() { return AppendPath(ShellFolderPath(CSIDL_DESKTOP), "Download Components.htm"); }

    // The choice dialog, checked for its prompt and its preset first option.
    HWND Prompt(TSetupProcess& setup, HWND previous = nullptr)
    {
        // On a second round the caption is the same as before, so the caller passes the dialog it
        // has already answered.
        HWND prompt = setup.Window("Internet Setup", previous);
        EXPECT_EQ(setup.robot.ControlText(prompt, IDC_NEED_TEXT),
                  "Zembrin Internet Setup detected that in order to use Demo & <Co> on your computer, you need to "
                  "install additional system components.\r\n\r\nHow do you want to proceed?");
        EXPECT_TRUE(setup.robot.IsChecked(prompt, IDC_NEED_AUTOMATIC));
        return prompt;
    }
    // A dialog with a control showing text, such as a message box; any caption when empty.
    HWND WindowWithText(TSetupProcess& setup, const std::string& caption, const std::string& text,
                        HWND previous = nullptr, bool prefix = false)
    {
        // The robot takes prefix before previous, the reverse of the order here. With prefix false
        // the whole text has to match, with true only its beginning.
        return setup.robot.WaitForDialogShowing(caption, text, prefix, previous);
    }
    // The folder browser, pointed at folder and confirmed.
    void ChooseFolder(TSetupProcess& setup, const std::string& folder)
    {
        // The empty caption leaves the prompt text as the only mark by which the browser is found.
        HWND browser = WindowWithText(setup, "", "Please select folder containing required components...");
        setup.robot.SelectFolder(browser, folder);
        setup.robot.Click(browser, IDOK);
        // Waiting here keeps a later search for a dialog from meeting the browser while it is
        // still closing.
        setup.robot.WaitUntilGone(browser);
    }

    TTempFolder temp;
    TPackageContent content;
};

TEST_F(CompDialogsRunTest, EnterTakesTheFirstChoiceAndEscapeCancels)
{
    TSetupProcess setup(temp, content);
    HWND prompt = Prompt(setup);
    // No option is clicked first: Enter has to act on the preset one.
    setup.robot.PressKey(prompt, VK_RETURN);
    // The first choice is the download list; aborting it ends the step.
    HWND list = WindowWithText(setup, "Internet Setup", "&Download", prompt);
    // Posted, because the button opens a modal question while its click is still being handled; a
    // click that waited for the handler to return could not go on to answer that question.
    setup.robot.PostClick(list, IDCANCEL);
    // Only the first sentence is compared, as the question continues after it.
    setup.robot.Click(WindowWithText(setup, "Confirmation", "This will terminate the setup.", nullptr, true), IDYES);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);

    TSetupProcess again(temp, content);
    // The robot of the first object serves the second run too, since it is given the window to
    // press the key in.
    setup.robot.PressKey(Prompt(again), VK_ESCAPE);
    EXPECT_EQ(again.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(again.ExitCode(), 8);
    // The product's own file is installed before the component step, and aborting that step does
    // not take it back.
    EXPECT_TRUE(FileExists(temp.File("app\\app.txt")));
    EXPECT_FALSE(FileExists(PagePath()));
}

TEST_F(CompDialogsRunTest, TheManualChoiceWritesTheInstructionsPageOnlyWhenTheUserAgrees)
{
    TSetupProcess setup(temp, content);
    // The text is compared whole, so the blank before the first line break counts.
    const std::string question =
        "Setup will create on your Windows Desktop \r\nthe HTML file \"Download Components.htm\"\r\nwith download "
        "instructions.\r\n\r\nDo you wish to proceed?";
    HWND prompt = Prompt(setup);
    setup.robot.DoubleClick(prompt, IDC_NEED_MANUAL);  // ends the dialog at once
    HWND confirm = WindowWithText(setup, "Confirmation", question);
    setup.robot.Click(confirm, IDNO);
    setup.robot.WaitUntilGone(confirm);
    EXPECT_FALSE(FileExists(PagePath()));

    // No leads back to the choice dialog instead of ending the setup. The old handle is passed so
    // that a new dialog is waited for.
    HWND again = Prompt(setup, prompt);
    // This time the option is selected and confirmed with OK, the other way to the same question.
    setup.robot.Click(again, IDC_NEED_MANUAL);
    setup.robot.Click(again, IDOK);
    setup.robot.Click(WindowWithText(setup, "Confirmation", question, confirm), IDYES);
    // Writing the page does not install anything, so the step still ends the setup with 8.
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);

    // Two of the three components are missing; the one without a size shows "None".
    TComponentList components;
    // Parses the same lines the package was built from. The expected page comes from
    // InstructionsPageText itself, so the three searches after the comparison check its content
    // independently.
    ASSERT_TRUE(LoadComponentList(content.header.ComponentInfLines.Text(), content.header.Components, ExpandMacros,
                                  components))
        << LastError().Message;
    // Fatal on a mismatch, because the next line indexes the list.
    ASSERT_EQ(components.size(), 3u);
    // Set by hand to what the run should have found: Grid is at 0 and Lang at 2, while Present at
    // 1 stays as loaded.
    components[0]->SetupNeeded = components[2]->SetupNeeded = true;
    const std::string page = ReadFileText(PagePath());
    EXPECT_EQ(page, InstructionsPageText("Demo & <Co>", components, SizeText));
    EXPECT_NE(page.find(">None<"), std::string::npos);
    EXPECT_NE(page.find("http://example.com/lang.stg?id=7"), std::string::npos);
    EXPECT_EQ(page.find("present.stg"), std::string::npos);
}

TEST_F(CompDialogsRunTest, TheLocalChoiceInstallsFromTheChosenFolder)
{
    const std::string empty = temp.File("empty"), downloads = temp.File("downloads");
    ASSERT_TRUE(ForceFolders(empty) && ForceFolders(downloads));
    const std::vector<uint8_t> grid = PatternBytes(4000, 9), lang = PatternBytes(100, 10);
    MakeStorageFile(AppendPath(downloads, "grid.stg"), Options(sfZip), {Member("grid.dll", 1, grid)});
    // The member is called LANG.DAT and the target lang.dat, so the two have to be matched without
    // regard to case.
    MakeStorageFile(AppendPath(downloads, "lang.stg"), Options(sfZip | sfXORScrambler), {Member("LANG.DAT", 4, lang)});
    TSetupProcess setup(temp, content);

    HWND prompt = Prompt(setup);
    setup.robot.DoubleClick(prompt, IDC_NEED_LOCAL);
    ChooseFolder(setup, empty);
    HWND missing = WindowWithText(setup, "Error", "Could not find file \"" + AppendPath(empty, "grid.stg") + "\"");
    setup.robot.PressKey(missing, VK_RETURN);
    // A missing storage file does not end the search: Lang is reported after Grid, and only then
    // does the choice dialog return.
    HWND missingLang = WindowWithText(setup, "Error", "Could not find file \"" + AppendPath(empty, "lang.stg") + "\"");
    setup.robot.PressKey(missingLang, VK_RETURN);

    HWND again = Prompt(setup, prompt);
    setup.robot.Click(again, IDC_NEED_LOCAL);
    // Enter has to confirm the option just selected, not the preset first one.
    setup.robot.PressKey(again, VK_RETURN);
    ChooseFolder(setup, downloads);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_EQ(ReadFileText(GridTarget()), std::string(grid.begin(), grid.end()));
    EXPECT_EQ(ReadFileText(temp.File("shared\\lang.dat")), std::string(lang.begin(), lang.end()));
}

TEST_F(CompDialogsRunTest, AFileTheStorageLacksCanBeRetriedIgnoredOrEndTheComponent)
{
    // Grid's storage holds only one of its two files; the prompt never shows, since Lang's
    // local storage is complete.
    const std::string storage = temp.File("grid.stg"), langStorage = temp.File("elsewhere\\lang.stg");
    // The folder has to exist before the storage file is written into it. Lang's local address
    // from SetUp already points there.
    ASSERT_TRUE(ForceFolders(temp.File("elsewhere")));
    const std::vector<uint8_t> grid = PatternBytes(1000, 11);
    MakeStorageFile(storage, Options(sfZip), {Member("grid.dll", 1, grid)});
    MakeStorageFile(langStorage, Options(sfZip), {Member("lang.dat", 1, PatternBytes(10, 12))});
    // The line is found by its exact text, so it has to be spelled as SetUp added it.
    content.header.ComponentInfLines[content.header.ComponentInfLines.IndexOf("LocalAddress=" +
                                                                              temp.File("nowhere\\grid.stg"))] =
        "LocalAddress=" + storage;
    // Lang's section holds the same line; this relies on IndexOf giving the first match, which is
    // Grid's because Grid was added first.
    content.header.ComponentInfLines[content.header.ComponentInfLines.IndexOf("FileCount=1")] = "FileCount=2";
    // One past File1 keeps the new line inside Grid's section.
    content.header.ComponentInfLines.Insert(content.header.ComponentInfLines.IndexOf("File1=" + GridTarget()) + 1,
                                            "File2=" + temp.File("shared\\grid.hlp"));
    TSetupProcess setup(temp, content);

    const std::string cannotWrite = "Cannot write to file:\r\n\"" + temp.File("shared\\grid.hlp") +
                                    "\"\r\n\r\nPossible reasons:\r\n1. Disk is full or inaccessible.\r\n2. The file is in use "
                                    "by system or another program.\r\n3. Source data is corrupted.\r\n\r\nTIP: If disk is "
                                    "accessible and has enough free \r\nspace, try to restart your machine, then try\r\n"
                                    "again. If the problem persists, please\r\ncontact the product vendor.\r\n\r\n"
                                    "The storage file holds no member named \"grid.hlp\"";
    HWND first = WindowWithText(setup, "Error", cannotWrite);
    setup.robot.Click(first, IDRETRY);  // the same file again
    // The storage file has not changed, so Retry meets the same error in a new box.
    HWND second = WindowWithText(setup, "Error", cannotWrite, first);
    // Skipped: the component counts as installed and the run goes on, but the product is not
    // installed as packed.
    setup.robot.Click(second, IDIGNORE);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 8);
    // The member extracted before the failing one stays installed.
    EXPECT_EQ(ReadFileText(GridTarget()), std::string(grid.begin(), grid.end()));
    EXPECT_FALSE(FileExists(temp.File("shared\\grid.hlp")));
    // Without a log the search runs on an empty text and fails with a message.
    const std::string log = FileExists(kLogPath) ? ReadFileText(kLogPath) : "";
    EXPECT_NE(log.find("Error (Component Setup Extract Files Code 256): \r\n\r\nSkipped (Ignore): \"" +
                       temp.File("shared\\grid.hlp") + "\"\r\n\r\n" + cannotWrite),
              std::string::npos)
        << log;
}

TEST_F(CompDialogsRunTest, AbortAtAMissingFileReportsTheStorageFileAsCorrupted)
{
    const std::string storage = temp.File("grid.stg");
    // The only member has another name than Grid's target, so the very first file of the component
    // fails.
    MakeStorageFile(storage, Options(sfZip), {Member("other.dll", 1, PatternBytes(10, 13))});
    content.header.ComponentInfLines[content.header.ComponentInfLines.IndexOf("LocalAddress=" +
                                                                              temp.File("nowhere\\grid.stg"))] =
        "LocalAddress=" + storage;
    TSetupProcess setup(temp, content);

    // Compared as a prefix, since the reasons and the detail that follow are covered by the test
    // above.
    HWND box = WindowWithText(setup, "Error", "Cannot write to file:\r\n\"" + GridTarget() + "\"\r\n\r\nPossible reasons:", nullptr, true);
    setup.robot.Click(box, IDABORT);
    // Abort gives up the whole component, and this second box names the storage file instead of
    // the target.
    HWND corrupted = WindowWithText(setup, "Error",
                                    "The component \"Grid\" in \r\n\"" + storage +
                                        "\" is corrupted. Please try to download it again.\r\n\r\nIf problem persists, "
                                        "please contact Zembrin support service.\r\n\r\na file of the component could "
                                        "not be installed from \"" + storage + "\"",
                                    box);
    setup.robot.PressKey(corrupted, VK_RETURN);
    // No prompt: the step has failed.
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    // Lang is missing as well, yet it is not asked about once Grid has failed.
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FileExists(GridTarget()));
}

}  // namespace
