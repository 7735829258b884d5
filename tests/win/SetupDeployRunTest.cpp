// Unattended deployment: setup.exe started by an administrator's tool with switches, on
// packages built by the packer. A silent run shows nothing at all, tells by its exit code
// and leaves its log where it was asked to.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Embed.h"
#include "PackLoader.h"
#include "PeResources.h"
#include "Robot.h"
#include "SetupProcess.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/win/Handles.h"
#include "install/qxUtils.h"
#include "setup/ybStrings.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "ybDialogIDs.h"
#include "ybResIDs.h"

namespace {

// Besides unlocking the package, this text is searched for in the logs of the switch table, so no
// expected message may contain it. The wrong password used by the tests is "Secret 2".
const char* const kPassword = "Secret 1";
const char* const kPasswordCaption = "Deploy Password";
const char* const kWelcomeCaption = "Deploy Welcome";
const char* const kReadme = "read me first\r\n";
const char* const kGuide = "the guide\r\n";
// A silent run writes its closing message to the log in this form: a heading, an empty line, then
// the text a window would show.
const char* const kCompleted = "Hidden Message (Setup Message Code 261): \r\n\r\nSetup completed.";
const char* const kAborted = "Error (Setup Message Code 261): \r\n\r\nSetup aborted.";

// Carries the process to look for into FindVisibleWindow and the description of its window back
// out. An empty found means that no visible window was met.
struct TWindowSearch {
    DWORD processId;
    std::string found;
};

// EnumWindows calls this for one top-level window after another. TRUE goes on to the next; FALSE
// stops at the first visible window of the process, so found describes that one and is not
// overwritten.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<TWindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->processId || !IsWindowVisible(window))
        return TRUE;
    // The class name is reported along with the title because a window without a title could not
    // be recognised otherwise.
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    search->found = "\"" + WindowText(window) + "\" (class " + name + ")";
    return FALSE;
}

// How a run ended: its exit code, or -1 and the window it showed (or the time-out).
struct TRunEnd {
    int exitCode = -1;
    std::string shown;
};

// Runs a command line that must never show a window; one that does is ended at once.
TRunEnd RunUnattended(const std::string& commandLine)
{
    const TStartedProgram program = StartProgram(commandLine);
    TKernelHandle process(program.Process);
    const DWORD start = GetTickCount();
    // The wait doubles as the polling interval: while the process runs, its windows are looked for
    // about every 20 ms, and its end leaves the loop at once.
    while (WaitForSingleObject(process.Get(), 20) == WAIT_TIMEOUT) {
        TWindowSearch search{program.ProcessId, std::string()};
        EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 0x200, which is 512 ms.
        if (!search.found.empty() || GetTickCount() - start > 60000) {
            TerminateProcess(process.Get(), 99);
            // TerminateProcess returns before the process is gone. Waiting for its end releases
            // program, which could not be deleted with the temporary folder while it runs.
            WaitForSingleObject(process.Get(), 10000);
            return {-1, search.found.empty() ? std::string("nothing, but it did not end in 60 s") : search.found};
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    // An empty shown tells the callers that the process ended by itself, so they test it before
    // they trust the exit code.
    return {static_cast<int>(code), std::string()};
}

// What the package holds besides its two files.
enum class TPackageKind { Plain, Password, MissingComponent };

// A shared component that no machine has and the package does not bring.
const char* const kMissingComponent =
    "[Components]\r\nGrid\r\n[ComponentInfLines]\r\n\"[Grid]\"\r\nFileCount = 1\r\n"
    "File1 = <TempDir>\\ybdeploy-no-grid\\grid.dat\r\nLocalAddress = <TempDir>\\ybdeploy-no-grid\\grid.stg\r\n";

// The temporary folder as the setup program names it, ending in a backslash.
std::string TempFolderText() { return GetTempFolder(); }

// A product built from its manifest by the packer into a copy of setup.exe named after the
// test, so that its default log, C:\<name>.log, is its own.
class TDeployProduct {
public:
    // Writes the two files and the manifest, builds the resources from them and copies setup.exe.
    // The copy has no package yet: a test either calls EmbedPackage or passes the module from
    // WriteModule.
    TDeployProduct(const std::string& flags, TPackageKind kind)
    {
        // One tag serves as product name, program name and default log name, which ties a log to
        // the product that wrote it.
        tag = "ybdeploy-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        ForceFolders(temp.File("files"));
        PutFileText(temp.File("files\\readme.txt"), kReadme);
        PutFileText(temp.File("files\\guide.txt"), kGuide);
        std::string manifest = "[Setup]\r\nFlags = " + flags + "\r\nDefaultFolder = " + DefaultFolder() + "\r\n";
        // The manifest is built section by section. The password line belongs to [Setup] and must
        // be added before another section starts; kMissingComponent opens sections of its own and
        // so follows it.
        if (kind == TPackageKind::Password)
            manifest += std::string("Password = ") + kPassword + "\r\n";
        if (kind == TPackageKind::MissingComponent)
            manifest += kMissingComponent;
        manifest += "[Messages]\r\nProductName = " + tag + "\r\nPasswordCaption = " + kPasswordCaption +
                    "\r\nWelcomeCaption = " + kWelcomeCaption +
                    "\r\nNumberedFolder = Copy%d\r\n[Files]\r\nreadme.txt = files\\readme.txt\r\n"
                    "Docs\\guide.txt = files\\guide.txt\r\n";
        PutFileText(temp.File("manifest.ini"), manifest);
        resources = BuildFromManifestFile(temp.File("manifest.ini"));
        program = temp.File(tag + ".exe");
        CopyFileA(SetupProgramPath().c_str(), program.c_str(), FALSE);
    }
    ~TDeployProduct()
    {
        // These logs lie outside temp, in the root of C: or in the system's temporary folder, so
        // they have to be removed one by one.
        RemoveFile(RootLog());
        for (const std::string& log : tempLogs_)
            RemoveFile(log);
    }

    // Rewrites the program file, so it has to come before the program is started.
    void EmbedPackage() { AddResources(program, resources); }
    // The package as a module of its own, for setup.exe MODULE.
    std::string WriteModule()
    {
        const std::string module = temp.File("product.dll");
        const std::vector<uint8_t> bytes = BuildResourceModule(resources);
        PutFileText(module, std::string(bytes.begin(), bytes.end()));
        return module;
    }
    TRunEnd Run(const std::string& arguments) { return RunUnattended("\"" + program + "\" " + arguments); }

    // Only named here, not created: if the folder exists after a run, the setup program made it.
    std::string DefaultFolder() const { return temp.File("default"); }
    std::string RootLog() const { return "C:\\" + tag + ".log"; }
    // A log the run writes to the temporary folder where it cannot write the one asked for.
    std::string TempLog(const std::string& name)
    {
        // Remembered for the destructor. The table's loop may ask for the same log twice, which
        // merely adds its name twice.
        tempLogs_.push_back(TempFolderText() + name);
        return tempLogs_.back();
    }
    // Whether the product's files are in folder, as packed.
    bool InstalledIn(const std::string& folder) const
    {
        // Existence is tested first, so that a missing file gives false without an attempt to read
        // it. Contents are compared too, as a file of the right name could still be damaged.
        return FileExists(folder + "\\readme.txt") && ReadFileText(folder + "\\readme.txt") == kReadme &&
               FileExists(folder + "\\Docs\\guide.txt") && ReadFileText(folder + "\\Docs\\guide.txt") == kGuide;
    }

    TTempFolder temp;
    std::string tag;
    std::string program;
    std::vector<TRcData> resources;

private:
    std::vector<std::string> tempLogs_;
};

// One row of the switch table. The paths depend on a product that does not exist when the table is
// built, so they are functions called with it later: arguments before the run, installedIn and
// logPath after it.
struct TDeployCase {
    const char* what;
    TPackageKind package;
    // Prepares what the run needs and returns its arguments.
    std::function<std::string(TDeployProduct&)> arguments;
    // Where this is not 0, the log must also end with kAborted.
    int exitCode;
    // Where the files must be; empty: not installed, and the default folder never made.
    std::function<std::string(TDeployProduct&)> installedIn;
    // Where the log must be; empty: at the default place.
    std::function<std::string(TDeployProduct&)> logPath;
    // Pieces of text that must each occur somewhere in the log; their order is not checked.
    std::vector<std::string> logged;
};

std::string Default(TDeployProduct& p) { return p.DefaultFolder(); }
// The empty string is unequal to the default folder too, so a row with Nowhere also checks that
// the default folder was not made.
std::string Nowhere(TDeployProduct&) { return std::string(); }
// Returns an empty string, not a path; the loop then takes the product's own RootLog.
std::string RootLog(TDeployProduct&) { return std::string(); }

// Writes content unchanged, so that a row decides itself whether the password is followed by a
// line break, by more lines or by nothing.
std::string PasswordFile(TDeployProduct& p, const std::string& content)
{
    const std::string path = p.temp.File("password.txt");
    PutFileText(path, content);
    return path;
}

TEST(SetupDeployRun, EverySwitchAsADeploymentToolGivesIt)
{
    // The common beginning of the refusals. Where the full path is not known here, a row lists
    // this and the later parts of the message as separate pieces.
    const std::string refused = "Error (Command Line): \r\n\r\nThe target folder \"";
    const std::vector<TDeployCase> cases = {
        {"/S on a package not marked silent", TPackageKind::Plain, [](TDeployProduct&) { return "/S"; }, 0, Default,
         RootLog, {kCompleted}},
        {"/D= quoted, with blanks", TPackageKind::Plain,
         [](TDeployProduct& p) { return "/S \"/D=" + p.temp.File("Program Files\\My Product") + "\""; }, 0,
         [](TDeployProduct& p) { return p.temp.File("Program Files\\My Product"); }, RootLog, {kCompleted}},
        {"/D= unquoted, with blanks, last on the line", TPackageKind::Plain,
         [](TDeployProduct& p) { return "/S /D=" + p.temp.File("Other  Files\\The Product"); }, 0,
         [](TDeployProduct& p) { return p.temp.File("Other  Files\\The Product"); }, RootLog, {kCompleted}},
        {"/D= that is a file", TPackageKind::Plain,
         [](TDeployProduct& p) {
             PutFileText(p.temp.File("a file"), "in the way");
             return "/S \"/D=" + p.temp.File("a file") + "\"";
         },
         8, Nowhere, RootLog, {refused, "a file\" given with /D= is refused: \"", "a file\" is a file."}},
        {"/D= below a file", TPackageKind::Plain,
         [](TDeployProduct& p) {
             // The file is the parent of the wanted folder this time, and the message must name
             // the file rather than Product.
             PutFileText(p.temp.File("a file"), "in the way");
             return "/S \"/D=" + p.temp.File("a file\\Product") + "\"";
         },
         8, Nowhere, RootLog, {refused, "a file\" is a file."}},
        {"/D= a device name", TPackageKind::Plain,
         [](TDeployProduct& p) { return "/S /D=" + p.temp.File("NUL"); }, 8, Nowhere, RootLog,
         {refused, "\\NUL\" given with /D= is refused: \"NUL\" is the device NUL."}},
        {"/D= whose subfolder's path grows too long", TPackageKind::Plain,
         [](TDeployProduct& p) {
             // 246 characters: the folder is fine, its subfolder Docs is 251 long.
             const std::string base = p.temp.File("x");
             // Padding makes the length independent of the temporary folder: a base of 60
             // characters gets 186 more, and "\Docs" then adds 5 to reach 251. A base longer than
             // 246 would make the unsigned subtraction wrap.
             return "/S \"/D=" + base + std::string(246 - base.size(), 'x') + "\"";
         },
         8, Nowhere, RootLog,
         {"\\Docs\": its path is 251 characters long; a folder's path has at most 247"}},
        {"/D= relative", TPackageKind::Plain, [](TDeployProduct&) { return "/D=Product /S"; }, 8, Nowhere, RootLog,
         {refused + "Product\" given with /D= is refused: it is not a full path with a drive letter"}},
        {"/LOG= into a folder that does not exist", TPackageKind::Plain,
         [](TDeployProduct& p) { return "/S \"/LOG=" + p.temp.File("my logs\\deep\\run.log") + "\""; }, 0, Default,
         [](TDeployProduct& p) { return p.temp.File("my logs\\deep\\run.log"); }, {kCompleted}},
        {"/LOG= with a character Windows refuses in a name", TPackageKind::Plain,
         [](TDeployProduct& p) { return "/S \"/LOG=" + p.temp.File("bad|name.log") + "\""; }, 0, Default,
         [](TDeployProduct& p) { return p.TempLog(p.tag + ".log"); },
         {kCompleted, "bad|name.log\" is refused: \"bad|name.log\" holds a character that file names cannot have",
          "The log is written to \"" + TempFolderText() + "ybdeploy-"}},
        {"/LOG= below a file, where no log can be written", TPackageKind::Plain,
         [](TDeployProduct& p) {
             // A log that cannot be written where it was asked for does not fail the installation:
             // the exit code stays 0 and the log moves to the temporary folder. It keeps the
             // requested file name there, hence the tag in that name. The row above, whose name is
             // itself unusable, falls back to the program's name instead.
             PutFileText(p.temp.File("a file"), "in the way");
             return "/S \"/LOG=" + p.temp.File("a file\\" + p.tag + "-run.log") + "\"";
         },
         0, Default, [](TDeployProduct& p) { return p.TempLog(p.tag + "-run.log"); },
         {kCompleted, "Cannot create the folder \"", "a file\"", "-run.log\" instead."}},
        {"/PASSWORDFILE= with the right password", TPackageKind::Password,
         [](TDeployProduct& p) {
             // The second line must be ignored: only "Secret 1" before the line break is the
             // password.
             return "/S \"/PASSWORDFILE=" + PasswordFile(p, std::string(kPassword) + "\r\nnext line\r\n") + "\"";
         },
         0, Default, RootLog, {kCompleted}},
        {"/PASSWORDFILE= with a wrong password", TPackageKind::Password,
         [](TDeployProduct& p) { return "/S \"/PASSWORDFILE=" + PasswordFile(p, "Secret 2\r\n") + "\""; }, 8,
         Nowhere, RootLog, {std::string("Error (Password): \r\n\r\n") + kWrongPasswordFileText}},
        {"/PASSWORDFILE= that does not exist", TPackageKind::Password,
         [](TDeployProduct& p) { return "/S \"/PASSWORDFILE=" + p.temp.File("none.txt") + "\""; }, 8, Nowhere,
         RootLog, {"Error (Password): \r\n\r\nCannot read the password file given with /PASSWORDFILE=", "none.txt"}},
        {"/S without /PASSWORDFILE= on a package with a password", TPackageKind::Password,
         [](TDeployProduct&) { return "/S"; }, 8, Nowhere, RootLog,
         {std::string("Error (Password): \r\n\r\n") + kPasswordNeededText}},
        {"switches in another order and letter case", TPackageKind::Password,
         [](TDeployProduct& p) {
             // The password file has no line break at its end here, so the end of the file must
             // also end the password.
             return "\"/passwordfile=" + PasswordFile(p, kPassword) + "\" \"/Log=" + p.temp.File("case.log") +
                    "\" \"/d=" + p.temp.File("Mixed Case") + "\" /s";
         },
         0, [](TDeployProduct& p) { return p.temp.File("Mixed Case"); },
         [](TDeployProduct& p) { return p.temp.File("case.log"); }, {kCompleted}},
        {"/S on a package whose shared component is missing", TPackageKind::MissingComponent,
         [](TDeployProduct&) { return "/S"; }, 8, Default, RootLog, {"Error (Component Setup Code 255): "}},
        {"an unknown switch", TPackageKind::Plain, [](TDeployProduct&) { return "/S /Q"; }, 8, Nowhere, RootLog,
         {"Error (Initialization Code 258): \r\n\r\nCannot load the package module \"/Q\" named on the command "
          "line ("}},
    };
    // Each row gets a product of its own, so neither files nor logs of an earlier row can satisfy
    // a later one.
    for (const TDeployCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder dialog and the numbered subfolder are not for unattended runs.
        TDeployProduct product("DefaultFolder AskFolder NumberedFolder", c.package);
        product.EmbedPackage();
        // This must come before Run, as several rows create the obstructing file or the password
        // file in the product's folder while they build the arguments.
        const std::string arguments = c.arguments(product);
        const TRunEnd end = product.Run(arguments);
        EXPECT_EQ(end.shown, "") << "a window appeared in the run with " << arguments;
        // The run was cut off, so its files and log say nothing more; the failure is already
        // recorded, and the next row can go on.
        if (!end.shown.empty())
            continue;
        EXPECT_EQ(end.exitCode, c.exitCode) << arguments;

        // A failing exit code does not imply that nothing was installed: the row with the missing
        // component expects 8 and yet the files in the default folder.
        const std::string folder = c.installedIn(product);
        if (!folder.empty()) {
            EXPECT_TRUE(product.InstalledIn(folder)) << folder;
        }
        if (folder != product.DefaultFolder()) {
            EXPECT_FALSE(FolderExistsOnDisk(product.DefaultFolder())) << "something went to the default folder";
        }

        const std::string logPath = c.logPath(product).empty() ? product.RootLog() : c.logPath(product);
        // Stops the whole test, with the rows still to come, because the checks below need a log
        // to read.
        ASSERT_TRUE(FileExists(logPath)) << logPath;
        // A log written elsewhere takes the place of the default one; it is not a second copy.
        if (logPath != product.RootLog()) {
            EXPECT_FALSE(FileExists(product.RootLog()));
        }
        const std::string log = ReadFileText(logPath);
        for (const std::string& text : c.logged)
            EXPECT_NE(log.find(text), std::string::npos) << "\"" << text << "\" is not in the log:\n" << log;
        if (c.exitCode != 0) {
            // Compares the end of the log. The minimum covers a log shorter than kAborted: with 10
            // characters the start is 10 - 10 = 0 and the whole log is compared, where a plain
            // subtraction would wrap and make substr throw.
            EXPECT_EQ(log.substr(log.size() - std::min(log.size(), std::string(kAborted).size())), kAborted) << log;
        }
        EXPECT_EQ(log.find(kPassword), std::string::npos) << "the password is in the log:\n" << log;
    }
}

TEST(SetupDeployRun, AModuleNamedFirstStillTakesTheSwitches)
{
    // The program holds no package of its own here: only the module's can be installed.
    TDeployProduct product("DefaultFolder", TPackageKind::Plain);
    const std::string module = product.WriteModule();
    const std::string folder = product.temp.File("from the module");
    // The folder has blanks and no quotes, so /D= takes the rest of the line and must stand last.
    // The module's path is quoted and comes first.
    const TRunEnd end = product.Run("\"" + module + "\" /S /D=" + folder);
    ASSERT_EQ(end.shown, "");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(product.InstalledIn(folder));
    EXPECT_NE(ReadFileText(product.RootLog()).find(kCompleted), std::string::npos);
}

TEST(SetupDeployRun, ARunWithoutSwitchesOfASilentPackageIsAsBefore)
{
    TDeployProduct product("DefaultFolder Silent", TPackageKind::Plain);
    product.EmbedPackage();
    // Without any switch, silence can come only from the Silent flag in the package.
    const TRunEnd end = product.Run("");
    ASSERT_EQ(end.shown, "");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(product.InstalledIn(product.DefaultFolder()));
    EXPECT_NE(ReadFileText(product.RootLog()).find(kCompleted), std::string::npos);
}

// The windows a person meets: the list of switches, and the password dialog that a silent
// package started without switches still shows.
TEST(SetupSwitchesRobot, SlashQuestionMarkListsTheSwitches)
{
    TDeployProduct product("DefaultFolder", TPackageKind::Plain);
    product.EmbedPackage();
    // Run would treat a window as a failure and end the process; TSetupProcess leaves it open for
    // the robot to read and operate.
    TSetupProcess setup("\"" + product.program + "\" /?");
    HWND box = setup.Window("Setup");
    EXPECT_EQ(setup.robot.ControlText(box, IDC_USAGE_LINE).find("setup.exe [MODULE] [/S]"), 0u);
    // A table: each switch in the first column, its text beside it in the second, row by row.
    const char* const switches[YB_USAGE_ROWS] = {"MODULE", "/S", "/D=FOLDER", "/LOG=FILE", "/PASSWORDFILE=FILE", "/?"};
    RECT first = {}, previous = {};
    for (int row = 0; row < YB_USAGE_ROWS; ++row) {
        // Row numbers are added to the first control's ID, so the IDs of both columns must be
        // consecutive and in the order of switches.
        EXPECT_EQ(setup.robot.ControlText(box, IDC_USAGE_SWITCH + row), switches[row]);
        EXPECT_NE(setup.robot.ControlText(box, IDC_USAGE_TEXT + row), "");
        RECT name, text;
        GetWindowRect(setup.robot.Control(box, IDC_USAGE_SWITCH + row), &name);
        GetWindowRect(setup.robot.Control(box, IDC_USAGE_TEXT + row), &text);
        if (row == 0)
            first = text;
        // The first row sets the left edge of the second column, and the others must match it
        // exactly.
        EXPECT_EQ(text.left, first.left) << switches[row];
        EXPECT_GE(text.left, name.right) << switches[row];
        // previous starts as zeros, so the first row needs only a top of at least 0. Later rows
        // compare with the text above: if that ends at 120, neither control may start at 119.
        EXPECT_GE(std::min(name.top, text.top), previous.bottom) << switches[row] << " overlaps the row above";
        previous = text;
    }
    EXPECT_EQ(setup.robot.ControlText(box, IDC_USAGE_EXIT).find("Exit code: 0"), 0u);
    setup.robot.PressKey(box, VK_RETURN);
    EXPECT_EQ(setup.ExitCode(), 0);
    // Asking for the list must not install anything, although a package is embedded.
    EXPECT_FALSE(FolderExistsOnDisk(product.DefaultFolder()));
}

TEST(SetupSwitchesRobot, ARefusedFolderIsShownWhenTheRunIsNotSilent)
{
    TDeployProduct product("DefaultFolder", TPackageKind::Plain);
    product.EmbedPackage();
    TSetupProcess setup("\"" + product.program + "\" /D=Product");
    HWND box = setup.Window("Error");
    // Control 0xFFFF holds the message of the box. Without /S the refusal appears here, whereas
    // the silent row with the same relative folder finds it in the log.
    EXPECT_EQ(setup.robot.ControlText(box, 0xFFFF),
              "The target folder \"Product\" given with /D= is refused: it is not a full path with a drive letter "
              "(C:\\Folder) or a network share (\\\\server\\share\\Folder).");
    setup.robot.PressKey(box, VK_RETURN);
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FolderExistsOnDisk(product.DefaultFolder()));
    // This refusal leaves no log at the default place, unlike the module failure in the next test.
    EXPECT_FALSE(FileExists(product.RootLog()));
}

// Text meant as a switch, or a file that is no module, is taken as the module: the person
// learns which argument failed and why, and so does the log.
TEST(SetupSwitchesRobot, AnArgumentThatIsNoPackageModuleIsNamedInABoxAndTheLog)
{
    TDeployProduct product("DefaultFolder", TPackageKind::Plain);
    product.EmbedPackage();
    // Files of 0 and 1 bytes are the shortest cases, too small to hold even the two-byte signature
    // of a module.
    const std::string empty = product.temp.File("empty.dll"), oneByte = product.temp.File("one.dll");
    PutFileText(empty, "");
    PutFileText(oneByte, "M");
    for (const std::string& argument : {std::string("/quiet"), std::string("--help"), empty, oneByte}) {
        SCOPED_TRACE(argument);
        // All four runs share one product and thus one default log. Removing it first proves that
        // the log found below comes from this run.
        RemoveFile(product.RootLog());
        TSetupProcess setup("\"" + product.program + "\" \"" + argument + "\"");
        HWND box = setup.Window("Error");
        const std::string text = setup.robot.ControlText(box, 0xFFFF);
        // Either wording is accepted, since an argument may fail to load or may load without
        // holding a package. Both must begin the message and name the argument exactly as given.
        EXPECT_EQ(text.find("The module \"" + argument + "\" named on the command line holds no package") == 0 ||
                      text.find("Cannot load the package module \"" + argument + "\" named on the command line (") ==
                          0,
                  true)
            << text;
        // Code 0 in the brackets would mean that the reason for the failure was lost before the
        // message was made.
        EXPECT_EQ(text.find("(0: "), std::string::npos) << text;
        setup.robot.PressKey(box, VK_RETURN);
        EXPECT_EQ(setup.ExitCode(), 8);
        ASSERT_TRUE(FileExists(product.RootLog()));
        // The log has to repeat the text of the box word for word below its heading.
        EXPECT_NE(ReadFileText(product.RootLog()).find("Error (Initialization Code 258): \r\n\r\n" + text),
                  std::string::npos)
            << ReadFileText(product.RootLog());
        EXPECT_FALSE(FolderExistsOnDisk(product.DefaultFolder()));
    }
}

TEST(SetupSwitchesRobot, AGivenFolderTakesThePlaceOfTheFolderDialog)
{
    // Both flags would normally change the target, so they show that /D= overrides them: the files
    // must lie directly in folder, not in a numbered subfolder.
    TDeployProduct product("DefaultFolder AskFolder NumberedFolder", TPackageKind::Plain);
    product.EmbedPackage();
    const std::string folder = product.temp.File("Chosen Folder");
    TSetupProcess setup("\"" + product.program + "\" \"/D=" + folder + "\"");
    setup.robot.Click(setup.Window(kWelcomeCaption), IDYES);
    // The folder browser would come before the progress; the closing message comes after it.
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_TRUE(product.InstalledIn(folder));
    EXPECT_FALSE(FolderExistsOnDisk(product.DefaultFolder()));
}

TEST(SetupSwitchesRobot, AWrongPasswordFileLeavesThePasswordToThePersonThere)
{
    TDeployProduct product("DefaultFolder", TPackageKind::Password);
    product.EmbedPackage();
    const std::string file = product.temp.File("password.txt");
    // With /S this wrong password ends the run with exit code 8. Here it must lead to the password
    // dialog after the welcome window, where the right one still completes the installation.
    PutFileText(file, "Secret 2");
    TSetupProcess setup("\"" + product.program + "\" \"/PASSWORDFILE=" + file + "\"");
    setup.robot.Click(setup.Window(kWelcomeCaption), IDYES);
    HWND dialog = setup.Window(kPasswordCaption);
    setup.robot.SetText(dialog, IDC_PASSWORD, kPassword);
    setup.robot.Click(dialog, IDOK);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_TRUE(product.InstalledIn(product.DefaultFolder()));
}

TEST(SetupSwitchesRobot, ASilentPackageWithAPasswordStillAsksWithoutSwitches)
{
    TDeployProduct product("DefaultFolder Silent", TPackageKind::Password);
    product.EmbedPackage();
    TSetupProcess setup("\"" + product.program + "\"");
    // The password dialog is the first window awaited, with no welcome before it. The flag in the
    // package silences the rest but does not refuse the password question as /S does.
    HWND dialog = setup.Window(kPasswordCaption);
    setup.robot.SetText(dialog, IDC_PASSWORD, kPassword);
    setup.robot.Click(dialog, IDOK);
    // No closing message is awaited, because a silent package shows none; the log checked below
    // tells that setup completed.
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_TRUE(product.InstalledIn(product.DefaultFolder()));
    EXPECT_NE(ReadFileText(product.RootLog()).find(kCompleted), std::string::npos);
}

}  // namespace
