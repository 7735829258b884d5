// What the uninstaller plans to remove from an information file, in which order, and what it
// refuses to touch whatever the file says.
#include <gtest/gtest.h>

#include <string>

#include "uninst/qxUninstPlan.h"

namespace {

// The folders of the machine each test plans against. They are handed to PlanUninstall as an
// argument, so the expected steps and refusals can be written out as fixed paths.
TSystemFolders Machine()
{
    TSystemFolders folders;
    // Both entries match with all that lies below them: "C:\windows\Fonts\" is refused as well as
    // "C:\Windows" itself. The match ends at a whole folder name, so "C:\windowsfan\a.txt" stays
    // removable.
    folders.Windows = {"C:\\windows", "C:\\windows\\system32"};
    // A shared folder is protected only itself, not what is below it: "C:\Program Files" is
    // refused, "C:\Program Files\App" is accepted. The last entry ends in a backslash while the
    // path table asks for "C:\Program Files (x86)" without one, so a match must not depend on a
    // closing separator.
    folders.Shared = {"C:\\Program Files", "C:\\Program Files\\Common Files", "C:\\Program Files (x86)\\"};
    // This lies below Common Files, and the rule for shared folders does not reach that deep. The
    // uninstaller therefore needs a refusal of its own, which the last row of the path table
    // expects.
    folders.Uninstaller = "C:\\Program Files\\Common Files\\Orvelt\\qxUninst.exe";
    return folders;
}

// Parameters matter only for RunAfter; the steps that remove something leave them empty and
// compare equal on action and path.
TUninstStep Step(TUninstAction action, const std::string& path, const std::string& parameters = "")
{
    return TUninstStep::OnPath(action, path, parameters);
}

// A key is given without its root name: "HKEY_CURRENT_USER\Software\Firm\App" in the information
// becomes CurrentUser and "Software\Firm\App" in the step. The value stays empty when the whole
// key goes.
TUninstStep RegStep(TUninstAction action, TRegRoot root, const std::string& key, const std::string& value = "")
{
    return TUninstStep::OnRegistry(action, root, key, value);
}

// Product files come first, then folders, registry entries, the registration, the icon entry, the
// information file and last the command. The information file lies outside the product's folders
// here, so no folder has to wait for it.
TEST(UninstPlan, RemovesInTheOrderTheFormatImplies)
{
    TUninstInfo info;
    info.ProgramName = "App";
    info.AfterUninstall = "C:\\Tools\\bye.exe";
    info.AfterUninstallParams = "-q";
    info.Files = {"C:\\App\\a.exe", "C:\\App\\Sub\\b.dll"};
    info.Folders = {"C:\\App", "C:\\App\\Sub"};
    // "*" in place of a value name means the whole key and turns into RemoveKey. Another name,
    // such as "Content Type", turns into RemoveValue and leaves the key in place.
    info.Registry = {{"HKEY_CURRENT_USER\\Software\\Firm\\App", "*"}, {"HKEY_CLASSES_ROOT\\.app", "Content Type"}};
    info.UninstallKeys = {{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", "*"}};
    const TUninstPlan plan = PlanUninstall(info, "C:\\Uninstall\\App.del", Machine());
    // Files and registry entries keep the order of the information file, but "C:\App\Sub" moves
    // ahead of "C:\App". The value under "Uninstall Icons" is listed nowhere in the information;
    // the planner adds it under the program's name, "App".
    const std::vector<TUninstStep> expected = {
        Step(TUninstAction::RemoveFile, "C:\\App\\a.exe"),
        Step(TUninstAction::RemoveFile, "C:\\App\\Sub\\b.dll"),
        Step(TUninstAction::RemoveFolder, "C:\\App\\Sub"),
        Step(TUninstAction::RemoveFolder, "C:\\App"),
        RegStep(TUninstAction::RemoveKey, TRegRoot::CurrentUser, "Software\\Firm\\App"),
        RegStep(TUninstAction::RemoveValue, TRegRoot::ClassesRoot, ".app", "Content Type"),
        RegStep(TUninstAction::RemoveKey, TRegRoot::LocalMachine,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App"),
        RegStep(TUninstAction::RemoveValue, TRegRoot::LocalMachine, "Software\\Orvelt\\Uninstall Icons", "App"),
        Step(TUninstAction::RemoveInfoFile, "C:\\Uninstall\\App.del"),
        Step(TUninstAction::RunAfter, "C:\\Tools\\bye.exe", "-q"),
    };
    EXPECT_EQ(plan.Steps, expected);
    EXPECT_TRUE(plan.Refusals.empty());
}

// "C:\App\Uninstall" cannot be empty while App.del is in it, and neither can its parent "C:\App".
// Both wait until the information file is gone, still child before parent, while "C:\App\Sub" does
// not hold the file and goes early.
TEST(UninstPlan, FoldersThatHoldTheInformationFileGoAfterIt)
{
    TUninstInfo info;
    info.Folders = {"C:\\App", "C:\\App\\Sub", "C:\\App\\Uninstall"};
    const TUninstPlan plan = PlanUninstall(info, "C:\\App\\Uninstall\\App.del", Machine());
    const std::vector<TUninstStep> expected = {
        Step(TUninstAction::RemoveFolder, "C:\\App\\Sub"),
        Step(TUninstAction::RemoveInfoFile, "C:\\App\\Uninstall\\App.del"),
        Step(TUninstAction::RemoveFolder, "C:\\App\\Uninstall"),
        Step(TUninstAction::RemoveFolder, "C:\\App"),
    };
    EXPECT_EQ(plan.Steps, expected);
}

// A run that leaves part of the product stops before these: the registration, the icon entry,
// the information file, the folders that hold it and the command after.
TEST(UninstPlan, TheFinishingStepsBeginWithTheRegistration)
{
    TUninstInfo info;
    info.ProgramName = "App";
    info.AfterUninstall = "C:\\Tools\\bye.exe";
    info.Files = {"C:\\App\\a.exe"};
    info.Folders = {"C:\\App", "C:\\App\\Uninstall"};
    info.Registry = {{"HKEY_CURRENT_USER\\Software\\Firm\\App", "*"}};
    info.UninstallKeys = {{"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", "*"}};
    const TUninstPlan plan = PlanUninstall(info, "C:\\App\\Uninstall\\App.del", Machine());
    const std::vector<TUninstStep> finishing = {
        RegStep(TUninstAction::RemoveKey, TRegRoot::LocalMachine,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App"),
        RegStep(TUninstAction::RemoveValue, TRegRoot::LocalMachine, "Software\\Orvelt\\Uninstall Icons", "App"),
        Step(TUninstAction::RemoveInfoFile, "C:\\App\\Uninstall\\App.del"),
        Step(TUninstAction::RemoveFolder, "C:\\App\\Uninstall"),
        Step(TUninstAction::RemoveFolder, "C:\\App"),
        Step(TUninstAction::RunAfter, "C:\\Tools\\bye.exe"),
    };
    // FinishingStep is an index into Steps. The file takes 0 and the key of the current user 1, so
    // the registration stands at 2. The check has to stop the test, because the next line cuts the
    // list at that same position.
    ASSERT_EQ(plan.FinishingStep, 2u);
    EXPECT_EQ(std::vector<TUninstStep>(plan.Steps.begin() + 2, plan.Steps.end()), finishing);
}

// A parent can only be removed once its subfolders are gone, so the order of the file must not
// decide. The expected order also fixes siblings: Sub comes before Docs although the file names
// Docs first.
TEST(UninstPlan, FoldersGoChildrenFirstWhateverTheirOrderInTheFile)
{
    TUninstInfo info;
    info.Folders = {"C:\\App\\Sub\\Deep", "C:\\App", "C:\\App\\Docs", "C:\\App\\Sub"};
    const TUninstPlan plan = PlanUninstall(info, "C:\\Uninstall\\App.del", Machine());
    const std::vector<TUninstStep> expected = {
        Step(TUninstAction::RemoveFolder, "C:\\App\\Sub\\Deep"),
        Step(TUninstAction::RemoveFolder, "C:\\App\\Sub"),
        Step(TUninstAction::RemoveFolder, "C:\\App\\Docs"),
        Step(TUninstAction::RemoveFolder, "C:\\App"),
        Step(TUninstAction::RemoveInfoFile, "C:\\Uninstall\\App.del"),
    };
    EXPECT_EQ(plan.Steps, expected);
    // RecordedFolders holds the accepted folders in the order of their removal, without the step
    // for the information file that ends Steps.
    EXPECT_EQ(plan.RecordedFolders,
              (std::vector<std::string>{"C:\\App\\Sub\\Deep", "C:\\App\\Sub", "C:\\App\\Docs", "C:\\App"}));
}

// Even an empty description gives one step, the removal of the information file. An empty program
// name must not lead to an icon entry without a name, nor an empty command to a RunAfter step.
TEST(UninstPlan, WithoutProgramNameOrCommandNothingIsAddedForThem)
{
    const TUninstPlan plan = PlanUninstall(TUninstInfo(), "C:\\App\\App.del", Machine());
    EXPECT_EQ(plan.Steps, std::vector<TUninstStep>{Step(TUninstAction::RemoveInfoFile, "C:\\App\\App.del")});
}

TEST(UninstPlan, PathsOutsideAProductAreRefusedWithTheirCause)
{
    // Accepted paths are also brought into plain form: "c:/App/Sub/" becomes "c:\App\Sub", with
    // slashes turned, the closing one dropped and the drive letter's case kept. Where several
    // rules could apply, the cause tells which one speaks: "d:\\" with its doubled separator
    // counts as a drive root, while "d:\\App" has an empty name. Device paths are stopped by the
    // general rules, "\\?\" by its question mark and "\\.\" by its dot.
    const struct {
        const char* path;
        const char* cause;  // empty: accepted as the plain path in accepted
        const char* accepted;
    } cases[] = {
        {"C:\\App\\a.exe", "", "C:\\App\\a.exe"},
        {"c:/App/Sub/", "", "c:\\App\\Sub"},
        {"\\\\server\\share\\App\\a.exe", "", "\\\\server\\share\\App\\a.exe"},
        {"C:\\Program Files\\App", "", "C:\\Program Files\\App"},
        {"C:\\windowsfan\\a.txt", "", "C:\\windowsfan\\a.txt"},
        {"C:\\", "drive root", ""},
        {"C:", "drive root", ""},
        {"d:\\\\App", "empty name", ""},
        {"d:\\\\", "drive root", ""},
        {"\\\\server\\share", "root of a network share", ""},
        {"\\\\server\\share\\", "root of a network share", ""},
        {"App\\a.exe", "not a full path", ""},
        {"\\App\\a.exe", "not a full path", ""},
        {"C:App\\a.exe", "not a full path", ""},
        {"", "not a full path", ""},
        {"C:\\App\\..\\windows\\win.ini", "climbs", ""},
        {"C:\\App\\.\\a.exe", "climbs", ""},
        {"C:\\App\\..", "climbs", ""},
        {"C:\\App\\a.exe.", "ends in a dot or a blank", ""},
        {"C:\\windows. \\a.exe", "ends in a dot or a blank", ""},
        {"C:\\App\\a?.exe", "character", ""},
        {"C:\\App\\a.exe:stream", "character", ""},
        {"\\\\?\\C:\\windows", "character", ""},
        {"\\\\.\\C:", "climbs", ""},
        {"C:\\Windows", "Windows folder", ""},
        {"C:\\WINDOWS\\system32\\kernel32.dll", "Windows folder", ""},
        {"C:\\windows\\Fonts\\", "Windows folder", ""},
        {"C:\\Program Files", "every program shares", ""},
        {"C:\\program files\\", "every program shares", ""},
        {"C:\\Program Files (x86)", "every program shares", ""},
        {"C:\\Program Files\\Common Files", "every program shares", ""},
        {"C:\\Program Files\\Common Files\\Orvelt\\qxUninst.exe", "uninstaller", ""},
    };
    // Each path is planned alone, so the number of steps shows the outcome: two for an accepted
    // path (the file and the information file), one for a refused path.
    for (const auto& c : cases) {
        TUninstInfo info;
        info.Files = {c.path};
        const TUninstPlan plan = PlanUninstall(info, "C:\\App\\App.del", Machine());
        if (*c.cause == '\0') {
            // This must hold before Steps[0] is looked at. A failure here ends the whole test, so
            // the rows after it are not tried.
            ASSERT_EQ(plan.Steps.size(), 2u) << c.path;
            EXPECT_EQ(plan.Steps[0], Step(TUninstAction::RemoveFile, c.accepted)) << c.path;
            EXPECT_TRUE(plan.Refusals.empty()) << c.path;
            continue;
        }
        EXPECT_EQ(plan.Steps.size(), 1u) << c.path;  // the information file alone
        ASSERT_EQ(plan.Refusals.size(), 1u) << c.path;
        // Position 0 means that the message opens with the path in quotes exactly as the
        // information file had it, not in its plain form, so a user can find the entry again.
        EXPECT_EQ(plan.Refusals[0].find("\"" + std::string(c.path) + "\" is not removed: "), 0u) << plan.Refusals[0];
        EXPECT_NE(plan.Refusals[0].find(c.cause), std::string::npos) << plan.Refusals[0];
    }
}

// Only "C:\App" survives. "C:\" is a drive root, "C:\windows\App" lies in the Windows folder and
// the last path climbs, which gives three refusals. The two steps are the folder and the
// information file.
TEST(UninstPlan, FoldersFollowTheSameRules)
{
    TUninstInfo info;
    info.Folders = {"C:\\", "C:\\App", "C:\\windows\\App", "C:\\App\\..\\.."};
    const TUninstPlan plan = PlanUninstall(info, "C:\\Uninstall\\App.del", Machine());
    EXPECT_EQ(plan.Steps[0], Step(TUninstAction::RemoveFolder, "C:\\App"));
    EXPECT_EQ(plan.Steps.size(), 2u);
    EXPECT_EQ(plan.Refusals.size(), 3u);
}

TEST(UninstPlan, RegistryEntriesOutsideAProductAreRefusedWithTheirCause)
{
    // Whether an entry passes depends on key and value together: a named value directly in
    // "HKEY_LOCAL_MACHINE\Software" is accepted, the key as a whole is not. Likewise ".app" may
    // lose its "Content Type" or its subkey ShellNew, but not go entirely. Wow6432Node is looked
    // through, so "Software\Wow6432Node\Microsoft\Firm" is refused just as keys below
    // "Software\Microsoft" are. Root and key names match in any case.
    const struct {
        const char* key;
        const char* value;
        const char* cause;  // empty: accepted
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Firm", "*", ""},
        {"hkey_local_machine\\SOFTWARE\\Firm\\App", "*", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Firm", "*", ""},
        {"HKEY_CLASSES_ROOT\\.app", "Content Type", ""},
        {"HKEY_CLASSES_ROOT\\.app\\ShellNew", "*", ""},
        {"HKEY_CURRENT_USER\\Software\\Classes\\Firm.Document\\shell", "*", ""},
        {"HKEY_LOCAL_MACHINE\\Software", "Value", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\Orvelt\\Uninstall Icons\\Sub", "*", ""},
        {"HKEY_LOCAL_MACHINE\\Software", "*", "every program shares"},
        {"HKEY_CURRENT_USER\\software", "*", "every program shares"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node", "*", "every program shares"},
        {"HKEY_LOCAL_MACHINE\\Software\\Classes", "*", "every program shares"},
        {"HKEY_CLASSES_ROOT\\.app", "*", "class registration"},
        {"HKEY_CLASSES_ROOT\\txtfile", "*", "class registration"},
        {"HKEY_CURRENT_USER\\Software\\Classes\\.txt", "*", "class registration"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\CLSID", "*", "class registration"},
        {"HKEY_LOCAL_MACHINE\\System", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Firm", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control", "Firm", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Firm", "*", "belongs to the system"},
        {"HKEY_CURRENT_USER\\Software\\Microsoft", "*", "belongs to the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Policies\\Firm", "Value", "belongs to the system"},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", "Wallpaper", "settings of the system"},
        {"HKEY_CURRENT_USER\\Environment", "Path", "settings of the system"},
        {"HKEY_CURRENT_USER\\Environment", "*", "settings of the system"},
        {"HKEY_CURRENT_USER\\Firm", "*", "key of the system"},
        {"HKEY_LOCAL_MACHINE\\Software\\Orvelt", "*", "other products"},
        {"HKEY_LOCAL_MACHINE\\Software\\Orvelt\\Uninstall Icons", "*", "other products"},
        {"HKEY_LOCAL_MACHINE", "*", "registry root"},
        {"HKEY_LOCAL_MACHINE\\", "Value", "registry root"},
        {"HKEY_USERS\\.DEFAULT\\Software\\Firm", "*", "does not start with"},
        {"HKLM\\Software\\Firm", "*", "does not start with"},
        {"Software\\Firm", "*", "does not start with"},
        {"HKEY_CURRENT_USER\\Software\\\\Firm", "*", "empty key name"},
        {"HKEY_CURRENT_USER\\Software\\Firm\\", "Value", "empty key name"},
    };
    for (const auto& c : cases) {
        TUninstInfo info;
        // The entry goes in as an ordinary registry entry, not as an uninstall key. That is why
        // even "Uninstall\Other" is refused here, though a key of that shape can be accepted
        // through UninstallKeys.
        info.Registry = {{c.key, c.value}};
        const TUninstPlan plan = PlanUninstall(info, "C:\\App\\App.del", Machine());
        if (*c.cause == '\0') {
            EXPECT_EQ(plan.Steps.size(), 2u) << c.key;
            // The text after the check is built only when the check fails, which means there is a
            // refusal, so Refusals[0] exists whenever it is read.
            EXPECT_TRUE(plan.Refusals.empty()) << c.key << ": " << plan.Refusals[0];
            continue;
        }
        EXPECT_EQ(plan.Steps.size(), 1u) << c.key;
        ASSERT_EQ(plan.Refusals.size(), 1u) << c.key;
        // The cause may stand anywhere in the message; unlike for paths, the beginning of the text
        // is not fixed here.
        EXPECT_NE(plan.Refusals[0].find(c.cause), std::string::npos) << plan.Refusals[0];
    }
}

TEST(UninstPlan, OnlyTheRegistrationOfOneProductIsTakenFromUninstallKey)
{
    // An accepted key sits exactly one level below Uninstall in HKEY_LOCAL_MACHINE. These are too
    // high, without a name, one level too deep or under the wrong root. The last has the right
    // shape but names another product than "App".
    const char* const refused[] = {
        "HKEY_LOCAL_MACHINE\\Software",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App\\Sub",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other Product",
    };
    for (const char* key : refused) {
        TUninstInfo info;
        info.ProgramName = "App";
        info.UninstallKeys = {{key, "*"}};
        const TUninstPlan plan = PlanUninstall(info, "C:\\App\\App.del", Machine());
        // The icon entry of App and the information file, no key.
        EXPECT_EQ(plan.Steps.size(), 2u) << key;
        // The count alone would not show which two steps were planned, so each one is checked not
        // to remove a key.
        for (const TUninstStep& step : plan.Steps)
            EXPECT_NE(step.Action, TUninstAction::RemoveKey) << key;
        EXPECT_EQ(plan.Refusals.size(), 1u) << key;
    }
    TUninstInfo info;
    // A single value of the registration is refused too; UninstallKeys takes a key only as a
    // whole, with "*". No program name is set in this description.
    info.UninstallKeys = {{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", "Value"}};
    EXPECT_EQ(PlanUninstall(info, "C:\\App\\App.del", Machine()).Refusals.size(), 1u);
}

}  // namespace
