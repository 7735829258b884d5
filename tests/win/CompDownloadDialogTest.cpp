// The automatic download of missing components as a person meets it: the choice dialog's
// first option, the list dialog, the progress view, Abort, played by the robot against the
// project's HTTP test server (scripts/httpserver.py, started by the test scripts).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "InfTestSupport.h"
#include "PackageWriter.h"
#include "SetupProcess.h"
#include "compDialogIDs.h"
#include "crypto/Sha256.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "pure/StorageTestSupport.h"
#include "pure/CompTestSupport.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "rtl/win/Registry.h"
#include "setup/ybTypes.h"

namespace {

// These tests run the setup program against a local HTTP server and follow the download from the
// choice dialog to the installed files. A test puts storage files into the server's folder, names
// their addresses in the component lines, starts the process and lets OpenList take the first
// choice; the robot then works the list dialog. The outcome is read from the closing message, the
// exit code, the target files and the server's request log. File names and query marks carry a tag
// made for each test, so that the counts from the shared log take in its own requests only.
// CompDownloadHeldTest adds a transfer that stays slow until the test releases it.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Random bytes do not compress: a storage file of them is as large as they are.
std::vector<uint8_t> RandomBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The fixed start gives the same bytes on each run. It must not be zero, for shifts and
    // exclusive ors of zero stay zero.
    uint32_t state = 2463534242u;
    for (uint8_t& byte : bytes) {
        // One xorshift step for each byte; only the lowest eight bits of the 32-bit state are
        // kept.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return bytes;
}

// Where the setup program of these tests writes its log.
const char* const kLogPath = "C:\\ybdialogs-setup.log";

// Hashes the file as it lies on the server, which is what a download delivers, and not the member
// packed in it. The hex text goes into WebSHA256.
std::string Sha256Of(const std::string& path)
{
    const std::string bytes = ReadFileText(path);
    TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return DigestHex(hash.Finish());
}

// The test server of this lane: its address, and its folder as this program sees it.
class TTestServer {
public:
    // Both values come from the environment of the test run. An unset variable gives a null
    // pointer, which must not reach std::string, so it is replaced by an empty text.
    TTestServer()
    {
        const char* url = std::getenv("YB_HTTP_URL");
        const char* root = std::getenv("YB_HTTP_ROOT");
        url_ = url ? url : "";
        root_ = root ? root : "";
        // File joins names with a backslash and the Windows calls get the result, so the host's
        // slashes are turned.
        for (char& c : root_)
            if (c == '/')
                c = '\\';
        // Wine shows the host's root folder as drive Z:, so "/srv/www" becomes "Z:\srv\www".
        root_ = "Z:" + root_;
    }
    // Tells whether an address was given, not whether anything answers there.
    bool Running() const { return !url_.empty(); }
    // The parts are joined as they are, so path has to bring its own leading slash.
    std::string Url(const std::string& path) const { return url_ + path; }
    std::string File(const std::string& name) const { return root_ + "\\" + name; }
    // The requests so far whose path holds text.
    std::vector<std::string> Requests(const std::string& text) const
    {
        std::vector<std::string> found;
        // A log that does not exist yet counts as no requests.
        const std::string log = FileExists(File("requests.log")) ? ReadFileText(File("requests.log")) : "";
        size_t start = 0;
        while (start < log.size()) {
            // Cuts the log into lines, the last of which may lack its line end. For "a\nb" the
            // first round takes "a" and sets start to 2; the second finds no line end, takes "b"
            // and sets start to the size, which ends the loop.
            const size_t end = log.find('\n', start);
            const std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.find(text) != std::string::npos)
                found.push_back(line);
            start = end == std::string::npos ? log.size() : end + 1;
        }
        return found;
    }
    // A held transfer ("/hold/NAME") goes on at full speed.
    void Release(const std::string& name) const { PutFileText(File(name + ".release"), ""); }

private:
    std::string url_, root_;
};

// The path of a file of that name in folder or below it; empty when there is none.
std::string FindFileBelow(const std::string& folder, const std::string& name)
{
    WIN32_FIND_DATAA found;
    // This call already delivers the first entry, hence the loop that tests at its end.
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::string();
    std::string result;
    do {
        const std::string entry = found.cFileName;
        // Following these two would lead back into the same folder or its parent without end. The
        // continue jumps to the loop condition, which fetches the next entry.
        if (entry == "." || entry == "..")
            continue;
        const std::string path = folder + "\\" + entry;
        // A folder is searched but its own name is not compared. The call may set result to empty
        // again, which loses nothing, as the loop only goes on while it is empty.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            result = FindFileBelow(path, name);
        else if (SameText(entry, name))
            result = path;
    } while (result.empty() && FindNextFileA(search, &found));
    // Each level of the recursion has its own search handle and closes it here, whether or not a
    // file was found.
    FindClose(search);
    return result;
}

class CompDownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so without a
        // server no setup is started.
        ASSERT_TRUE(server.Running()) << "no test server: start it with start_http_server (scripts/common.sh)";
        KeepLinksOffTheHostDesktop();
        // The process number keeps apart runs at the same time, the tick count those that follow
        // each other: process 1234 at tick 567890 gives "ybdl1234x567890".
        tag = "ybdl" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount());
        content.messages = DefaultMessages();
        content.messages[msgWelcomeText] = "";
        content.messages[msgProductName] = "Demo";
        content.header.Flags = pfDefaultFolder;
        content.header.DefaultFolder = temp.File("app");
        content.files = {{"app.txt", PatternBytes(300, 1), true, -1}};
    }
    void TearDown() override
    {
        TRegistry user;
        // Only the first test has the setup write this key. For the others there is nothing to
        // delete, and the result is not looked at.
        user.DeleteKey("\\Software\\ybtests\\" + tag);
        RemoveFile(kLogPath);
    }
    static std::string Log() { return FileExists(kLogPath) ? ReadFileText(kLogPath) : ""; }

    // The order of the calls matters: the list shows the components in this order, and they are
    // downloaded and installed in it.
    void AddComponent(const std::string& name, const std::vector<std::string>& lines)
    {
        content.header.Components.Add(name);
        content.header.ComponentInfLines.Add("[" + name + "]");
        for (const std::string& line : lines)
            content.header.ComponentInfLines.Add(line);
    }
    // A storage file on the server holding one component file; its size.
    int32_t Publish(const std::string& fileName, const std::string& memberName, const std::vector<uint8_t>& bytes)
    {
        MakeStorageFile(server.File(fileName), Options(sfZip), {Member(memberName, 1, bytes)});
        // Read back from the written file, because the packed size does not follow from the size
        // of bytes. Callers need it for WebSize.
        return static_cast<int32_t>(ReadFileText(server.File(fileName)).size());
    }
    // No test creates the "shared" folder, so a file found there was put there by the setup.
    std::string Target(const std::string& name) const { return temp.File("shared\\" + name); }

    // Takes the first choice of the prompt; the list dialog that follows.
    HWND OpenList(TSetupProcess& setup)
    {
        HWND prompt = setup.Window("Internet Setup");
        setup.robot.PressKey(prompt, VK_RETURN);
        // The choice dialog and the list dialog share their caption and the dialog class, so the
        // list view is what tells them apart.
        HWND list = nullptr;
        setup.robot.WaitUntil(
            [&] {
                list = FindWindowExA(nullptr, nullptr, "#32770", "Internet Setup");
                // Passing the last window makes the search continue behind it. If that window is
                // destroyed in the meantime the call returns null, and WaitUntil tries again from
                // the start.
                while (list && !(IsWindowVisible(list) && HasListView(list)))
                    list = FindWindowExA(nullptr, list, "#32770", "Internet Setup");
                return list != nullptr;
            },
            "the download list");
        return list;
    }
    // A visible dialog with this caption and a control whose text starts with text.
    static HWND Box(TSetupProcess& setup, const std::string& caption, const std::string& text)
    {
        // The text is matched as a prefix, so an empty one fits whatever box has the caption;
        // FailureText relies on that.
        return setup.robot.WaitForDialogShowing(caption, text, true);
    }
    // The failure box after the dialog closed by itself; its text.
    std::string FailureText(TSetupProcess& setup)
    {
        HWND error = Box(setup, "Error", "");
        std::string text;
        HWND child = nullptr;
        // Collects the texts of all static controls, since the message is not the only one in the
        // box. Each search continues after the child found last.
        while ((child = FindWindowExA(error, child, "Static", nullptr)) != nullptr)
            text += setup.robot.Text(child);
        // The text has to be read before this key, which closes the box.
        setup.robot.PressKey(error, VK_RETURN);
        return text;
    }
    // The choice dialog has a control of the same number: a radio button.
    static bool HasListView(HWND dialog)
    {
        // Zeroed, so that a dialog without this control leaves an empty name and gives false.
        char name[64] = {};
        GetClassNameA(GetDlgItem(dialog, IDC_INET_LIST), name, sizeof name);
        return std::string(name) == "SysListView32";
    }
    // Also false when the dialog itself is hidden or has no such control.
    static bool Shows(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
    // Looks at the control's own state only, so a dialog disabled by a modal question does not
    // make its buttons count as disabled.
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

    TTestServer server;
    TTempFolder temp;
    TPackageContent content;
    std::string tag;
};

TEST_F(CompDownloadDialogTest, DownloadsListedComponentsInstallsThemAndCloses)
{
    const std::vector<uint8_t> grid = PatternBytes(30000, 3), lang = PatternBytes(900, 4);
    // An inf file that sets the value Grid under the key of this test. It is delivered as a
    // component file and named by OnDone.InfFile, so the value appears only if it is run after the
    // extraction.
    const std::string inf = "[HKEY_CURRENT_USER]\r\nSoftware\\ybtests\\" + tag + ":Grid=installed\r\n";
    MakeStorageFile(server.File(tag + "-grid.stg"), Options(sfZip | sfXORScrambler),
                     {Member("grid.dll", 1, grid), Member("grid.inf", 2, Bytes(inf))});
    // Publish packs a single member without scrambling, so this file is made and measured
    // directly.
    const auto gridSize = static_cast<int32_t>(ReadFileText(server.File(tag + "-grid.stg")).size());
    // The real file is far smaller than the WebSize of 1500000 given below, and the run still
    // completes: a body shorter than WebSize is no error by itself.
    Publish(tag + "-lang.stg", "lang.dat", lang);
    const std::string gridUrl = server.Url("/files/" + tag + "-grid.stg");
    // Here the storage name stands in the query and the path ends in get.php, so the address
    // offers no usable file name at the end of its path.
    const std::string langUrl = server.Url("/get.php?id=" + tag + "-lang.stg");
    AddComponent("Grid", {"WebAddress=" + gridUrl, "WebSize=" + std::to_string(gridSize), "FileCount=2",
                          "File1=" + Target("grid.dll"), "File2=" + Target("grid.inf"),
                          "OnDone.InfFile=" + Target("grid.inf"),
                          "OnDone.Command=" + TestProgramFolder() + "\\touch_file.exe",
                          "OnDone.Param=\"" + temp.File("grid ran.txt") + "\" grid"});
    // A size above the file's: the percentage stays below 100.
    AddComponent("Lang", {"WebAddress=" + langUrl, "WebSize=1500000",
                          "WebSHA256=" + Sha256Of(server.File(tag + "-lang.stg")), "FileCount=1",
                          "File1=" + Target("lang.dat")});
    TSetupProcess setup(temp, content);

    HWND list = OpenList(setup);
    // The three columns asked for are the component's name, its size and its address, in the order
    // of the AddComponent calls.
    const std::vector<std::vector<std::string>> expected = {{"Grid", SizeText(gridSize), gridUrl},
                                                            {"Lang", SizeText(1500000), langUrl}};
    EXPECT_EQ(setup.robot.ListRows(list, IDC_INET_LIST, 3), expected);
    // The rows and the status text are compared through SizeText on both sides, so its unit is
    // checked once on its own.
    EXPECT_EQ(SizeText(1500000).substr(SizeText(1500000).size() - 1), "M");
    const int32_t total = gridSize + 1500000;
    // 28,800 bits a second are 3,600 bytes. The division drops the remainder: Lang's 1,500,000
    // bytes alone would give 416 seconds.
    EXPECT_EQ(setup.robot.ControlText(list, IDC_INET_STATUS),
              "The total size is " + SizeText(total) + ". Download time for 28.8 BPS modem is " +
                  DurationText(total / 3600));
    EXPECT_EQ(setup.robot.ControlText(list, IDC_INET_TEXT),
              "To download required component(s) from the Internet, please click the Download button. To abort "
              "setup, click the Abort button.\r\n\r\nNOTE: In case of failure you can repeat setup at any time and "
              "download component(s) either manually or automatically.");
    EXPECT_EQ(setup.robot.ControlText(list, IDOK), "&Download");
    EXPECT_EQ(setup.robot.ControlText(list, IDCANCEL), "&Abort");
    // Before the download the icon is shown and the progress view hidden; the held tests check the
    // reverse.
    EXPECT_TRUE(Shows(list, IDC_INET_ICON));
    EXPECT_FALSE(Shows(list, IDC_INET_PROGRESS));

    setup.robot.Click(list, IDOK);
    // Nothing more is clicked: the dialog has to close by itself after the last component.
    setup.robot.WaitUntilGone(list);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    EXPECT_EQ(ReadFileText(Target("grid.dll")), Text(grid));
    EXPECT_EQ(ReadFileText(Target("lang.dat")), Text(lang));
    // Shows that the command ran and that the quoted path with a blank in it arrived as one
    // argument.
    EXPECT_EQ(ReadFileText(temp.File("grid ran.txt")), "grid");
    TRegistry user;
    // Opened without creating it, so a key the inf file did not write fails here.
    ASSERT_TRUE(user.OpenKey("\\Software\\ybtests\\" + tag, false));
    std::string value;
    EXPECT_TRUE(user.ReadString("Grid", value)) << LastError().Message;
    EXPECT_EQ(value, "installed");
    // Both storage names contain the tag, so this allows exactly one request for each component.
    EXPECT_EQ(server.Requests(tag).size(), 2u);
}

TEST_F(CompDownloadDialogTest, AComponentThatFailsToInstallEndsTheDownloadThere)
{
    const std::vector<uint8_t> first = PatternBytes(2000, 5), third = PatternBytes(2000, 6);
    const int32_t firstSize = Publish(tag + "-first.stg", "first.dat", first);
    const int32_t thirdSize = Publish(tag + "-third.stg", "third.dat", third);
    // The text is 23 bytes long, as its WebSize says, so the download itself succeeds and the
    // failure comes from opening the file as a storage.
    PutFileText(server.File(tag + "-second.stg"), "this is no storage file");
    AddComponent("First", {"WebAddress=" + server.Url("/files/" + tag + "-first.stg"),
                           "WebSize=" + std::to_string(firstSize), "FileCount=1", "File1=" + Target("first.dat")});
    AddComponent("Second", {"WebAddress=" + server.Url("/files/" + tag + "-second.stg"), "WebSize=23",
                            "FileCount=1", "File1=" + Target("second.dat")});
    AddComponent("Third", {"WebAddress=" + server.Url("/files/" + tag + "-third.stg"),
                           "WebSize=" + std::to_string(thirdSize), "FileCount=1", "File1=" + Target("third.dat")});
    TSetupProcess setup(temp, content);

    HWND list = OpenList(setup);
    EXPECT_EQ(setup.robot.ListRows(list, IDC_INET_LIST, 1).size(), 3u);
    setup.robot.Click(list, IDOK);
    const std::string failure = FailureText(setup);
    EXPECT_NE(failure.find("Cannot install the component \"Second\""), std::string::npos) << failure;
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    // The component before the failing one was installed before the next was fetched, and it
    // stays.
    EXPECT_EQ(ReadFileText(Target("first.dat")), Text(first));
    EXPECT_FALSE(FileExists(Target("second.dat")));
    EXPECT_FALSE(FileExists(Target("third.dat")));
    EXPECT_EQ(server.Requests(tag + "-second").size(), 1u);
    // Third is not even requested: the failure ends the loop over the components, not just the
    // installation of one.
    EXPECT_TRUE(server.Requests(tag + "-third").empty());
}

TEST_F(CompDownloadDialogTest, AbortBeforeDownloadAsksAndNoGoesBackToTheList)
{
    // Nothing is published at this address, since the test expects no request.
    AddComponent("Grid", {"WebAddress=" + server.Url("/files/" + tag + "-grid.stg"), "WebSize=5000", "FileCount=1",
                          "File1=" + Target("grid.dll")});
    TSetupProcess setup(temp, content);
    const std::string question =
        "This will terminate the setup. You can continue it later.\r\n\r\nAre you sure you want to exit setup?";

    HWND list = OpenList(setup);
    setup.robot.PostClick(list, IDCANCEL);
    HWND confirm = Box(setup, "Confirmation", question);
    // The button is disabled while its question is open, so it cannot be asked a second time.
    EXPECT_FALSE(Enabled(list, IDCANCEL));
    setup.robot.Click(confirm, IDNO);
    // The setup process enables the button only after the box has returned, so the state is waited
    // for.
    setup.robot.WaitUntil([&] { return Enabled(list, IDCANCEL); }, "Abort enabled again");
    EXPECT_TRUE(IsWindowVisible(list));

    setup.robot.Close(list);  // the close box asks the same
    setup.robot.Click(Box(setup, "Confirmation", question), IDYES);
    setup.robot.WaitUntilGone(list);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_TRUE(server.Requests(tag).empty());
}

TEST_F(CompDownloadDialogTest, FailedDownloadsInstallNothingAndSayWhy)
{
    const std::vector<uint8_t> grid = PatternBytes(3000, 8);
    const std::string file = tag + "-grid.stg";
    // One intact storage file serves the whole table. What goes wrong comes from the server path,
    // the size, the hash or the component name of each case.
    const int32_t size = Publish(file, "grid.dll", grid);
    // As long as a SHA-256 in hex, so the failure comes from comparing it with the file's own
    // digest.
    const std::string wrongHash(64, '0');
    const struct {
        const char* what;
        std::string name, path, size, hash;
        // Part of the message expected in both the failure box and the log.
        std::string says;
        // False where the component is refused before a connection is made: without a size, or
        // with a name that holds path parts.
        bool requested;
    } cases[] = {
        {"no size", "Grid", "/files/" + file, "0", "", "its size (WebSize) is not given", false},
        {"not found", "Grid", "/status/404/" + file, std::to_string(size), "", "the server answered 404", true},
        {"server error", "Grid", "/status/500/" + file, std::to_string(size), "", "the server answered 500", true},
        {"cut body", "Grid", "/cut/" + file, std::to_string(size), "", "the connection ended after", true},
        {"other hash", "Grid", "/files/" + file, std::to_string(size), wrongHash, "SHA-256", true},
        {"unsafe name", "..\\..\\Grid", "/files/" + file, std::to_string(size), "", "not a plain file name", false},
        {"empty body", "Grid", "/empty/" + file, std::to_string(size), "", "the server sent no bytes", true},
        {"announced too long", "Grid", "/long/" + file, std::to_string(size), "", "more than the", true},
        {"endless body", "Grid", "/endless/" + file, std::to_string(size), "",
         "the server sent more than " + std::to_string(size) + " bytes", true},
        {"redirect loop", "Grid", "/loop/0", std::to_string(size), "", "redirected the request more than 10 times",
         true},
        {"redirect to a share", "Grid", "/unc/" + file, std::to_string(size), "", "a Windows path", true},
        {"redirect to a file", "Grid", "/file/" + file, std::to_string(size), "", "not an http or https address",
         true},
        // Nobody presses Abort: the idle time-out ends the transfer.
        {"stalled body", "Grid", "/stall/" + file, std::to_string(size), "", "no data arrived for 30 seconds", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference of the addresses is the case's index, so the fourth case gets a mark
        // ending in "-3". The mark of index 1 is also the beginning of those of 10 to 12, which
        // does not matter because its requests are counted before those cases run.
        const std::string mark = "case=" + tag + "-" + std::to_string(&c - cases);
        // content is used again for each case, so the component of the case before has to go.
        content.header.Components.Clear();
        content.header.ComponentInfLines.Clear();
        // The mark travels as a query. It tells apart the requests of cases that share a file, and
        // the redirected requests of the loop are counted by it too.
        std::vector<std::string> lines = {"WebAddress=" + server.Url(c.path + "?" + mark), "WebSize=" + c.size,
                                          "FileCount=1", "File1=" + Target("grid.dll")};
        // Without a hash the line is left out altogether, not given with an empty value.
        if (!c.hash.empty())
            lines.push_back("WebSHA256=" + c.hash);
        AddComponent(c.name, lines);
        // Without this the searches below could match what an earlier case logged.
        RemoveFile(kLogPath);
        TSetupProcess setup(temp, content);
        setup.robot.Click(OpenList(setup), IDOK);
        const std::string failure = FailureText(setup);
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
        EXPECT_EQ(setup.ExitCode(), 8);
        // The log keeps what the box said.
        const std::string log = Log();
        EXPECT_NE(log.find("Error (Component Download): \r\n\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_FALSE(FileExists(Target("grid.dll")));
        // A loop is followed ten times after the first request, and no further.
        EXPECT_EQ(server.Requests(mark).size(), c.requested ? (c.path == "/loop/0" ? 11u : 1u) : 0u);
    }
}

// Abort ends a transfer that does not move on its own at once: a server that sends nothing
// after its headers, and one that trickles its body (100 s for these 20,000 bytes, longer
// than the robot waits for the program's end).
TEST_F(CompDownloadDialogTest, AbortEndsAStalledOrTricklingTransferAtOnce)
{
    const std::string file = tag + "-slow.stg";
    // The size stays near 20,000 bytes because the bytes do not compress; a file that shrank would
    // trickle through sooner.
    const int32_t size = Publish(file, "grid.dll", RandomBytes(20000));
    const struct {
        const char* what;
        std::string path;
        std::string lower;  // what the progress view starts with before the abort
    } cases[] = {
        {"stalled", "/stall/" + file, ""},  // the view shows once the headers are in
        {"trickling", "/trickle/" + file, "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        content.header.Components.Clear();
        content.header.ComponentInfLines.Clear();
        const std::string mark = "case=" + tag + "-" + c.what;
        AddComponent("Grid", {"WebAddress=" + server.Url(c.path + "?" + mark), "WebSize=" + std::to_string(size),
                              "FileCount=1", "File1=" + Target("grid.dll")});
        TSetupProcess setup(temp, content);
        HWND list = OpenList(setup);
        setup.robot.Click(list, IDOK);
        setup.robot.WaitUntil(
            [&] {
                // An empty c.lower compares no characters and is always equal, so the stalled case
                // waits for the view alone. The trickling case also waits for a text that begins
                // with a percent sign.
                return Shows(list, IDC_INET_PROGRESS) &&
                       setup.robot.ControlText(list, IDC_INET_LOWER).compare(0, c.lower.size(), c.lower) == 0;
            },
            "the progress view of the transfer");
        // Counted before the abort, to show that the transfer being ended had really reached the
        // server.
        EXPECT_EQ(server.Requests(mark).size(), 1u);
        setup.robot.PostClick(list, IDCANCEL);
        HWND confirm = Box(setup, "Confirmation", "This will terminate the setup.");
        // Taken once the question is open, so the time the robot needs to find the box is not
        // counted.
        const DWORD start = GetTickCount();
        setup.robot.Click(confirm, IDYES);
        EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
        // The figure is printed and not compared with a limit; what bounds it is the wait inside
        // ClosingMessage. The unsigned subtraction stays right when the tick count wraps.
        std::printf("[ figure ] %s transfer: from Yes to the closing message %lu ms\n", c.what,
                    static_cast<unsigned long>(GetTickCount() - start));
        EXPECT_EQ(setup.ExitCode(), 8);
        EXPECT_FALSE(FileExists(Target("grid.dll")));
    }
}

// A downloaded storage file damaged inside a member's data (no WebSHA256 to refuse it): the
// member's error is asked about; Ignore goes on, but the product is not installed as packed.
TEST_F(CompDownloadDialogTest, IgnoreAtADamagedDownloadedFileEndsTheRunWithEight)
{
    const std::string file = tag + "-grid.stg";
    MakeStorageFile(server.File(file), Options(sfZip), {Member("grid.dll", 1, CompressibleBytes(400000, 9))});
    // The 4096 bytes overwritten from the middle have to lie within the file, so it needs at least
    // 8192; the 400,000 bytes packed have to leave that much after compression.
    std::string stored = ReadFileText(server.File(file));
    // Bytes of all ones in the middle of the zlib stream: a block type that does not exist.
    std::fill(stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2),
              stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2 + 4096), '\xFF');
    // The length has not changed and matches the WebSize below, so the download is accepted and
    // the damage only shows when the member is unpacked.
    PutFileText(server.File(file), stored);
    AddComponent("Grid", {"WebAddress=" + server.Url("/files/" + file), "WebSize=" + std::to_string(stored.size()),
                          "FileCount=1", "File1=" + Target("grid.dll")});
    TSetupProcess setup(temp, content);

    setup.robot.Click(OpenList(setup), IDOK);
    HWND error = Box(setup, "Error", "Cannot write to file:\r\n\"" + Target("grid.dll") + "\"");
    // Kept whole, because the log has to repeat it word for word, and the part after the opening
    // parenthesis is not known beforehand.
    const std::string text = setup.robot.ControlText(error, 0xFFFF);
    EXPECT_NE(text.find("Cannot decode the member \"grid.dll\" of the storage file ("), std::string::npos) << text;
    setup.robot.Click(error, IDIGNORE);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FileExists(Target("grid.dll")));
    const std::string log = Log();
    EXPECT_NE(log.find("Error (Component Setup Extract Files Code 256): \r\n\r\nSkipped (Ignore): \"" +
                       Target("grid.dll") + "\"\r\n\r\n" + text),
              std::string::npos)
        << log;
}

TEST_F(CompDownloadDialogTest, TheListGrowsWithTheWindowAndTheButtonsStay)
{
    AddComponent("Grid", {"WebAddress=" + server.Url("/files/" + tag + "-grid.stg"), "WebSize=5000", "FileCount=1",
                          "File1=" + Target("grid.dll")});
    TSetupProcess setup(temp, content);
    HWND dialog = OpenList(setup);
    // Gives a control's rectangle in the dialog's client coordinates, so that values from before
    // and after the resize can be compared directly.
    const auto rectOf = [&](int id) {
        RECT rect;
        GetWindowRect(GetDlgItem(dialog, id), &rect);
        // A null source window stands for the screen. The rectangle is converted as its two corner
        // points, hence the count of 2.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    RECT window;
    GetWindowRect(dialog, &window);
    // Taken before the resize, as the reference for all comparisons below.
    const RECT list = rectOf(IDC_INET_LIST), accept = rectOf(IDOK), cancel = rectOf(IDCANCEL);
    // The outer size grows by 200 and 150. The frame keeps its width, so the client area grows by
    // the same amounts.
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 200, window.bottom - window.top + 150,
                 SWP_NOMOVE | SWP_NOZORDER);
    // The layout is done by another process, so the test waits until the list's lower edge has
    // moved by the full 150.
    setup.robot.WaitUntil([&] { return rectOf(IDC_INET_LIST).bottom - list.bottom == 150; },
                          "the list to grow with the window");
    RECT client;
    GetClientRect(dialog, &client);
    // Measured only after the wait, when the new layout is in place.
    const RECT grown = rectOf(IDC_INET_LIST), status = rectOf(IDC_INET_STATUS);
    EXPECT_EQ(grown.top, list.top);
    EXPECT_EQ(grown.left, 0);
    EXPECT_EQ(grown.right, client.right);
    // The list ends where the status line begins, so the two neither overlap nor leave a gap.
    EXPECT_EQ(grown.bottom, status.top);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right, client.right);
    const RECT acceptNow = rectOf(IDOK), cancelNow = rectOf(IDCANCEL);
    EXPECT_EQ(acceptNow.left, accept.left);
    EXPECT_EQ(acceptNow.top, accept.top);
    EXPECT_EQ(cancelNow.left, cancel.left);
    EXPECT_EQ(cancelNow.top, cancel.top);
    setup.robot.Close(dialog);
    setup.robot.Click(Box(setup, "Confirmation", "This will terminate the setup."), IDYES);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
}

TEST_F(CompDownloadDialogTest, WithoutWinInetTheSetupEndsWithAFatalMessage)
{
    AddComponent("Grid", {"WebAddress=" + server.Url("/files/" + tag + "-grid.stg"), "WebSize=5000", "FileCount=1",
                          "File1=" + Target("grid.dll")});
    // Wine loads no wininet.dll for the program of this name while the key is there.
    const std::string key = "\\Software\\Wine\\AppDefaults\\ybdialogs-setup.exe";
    // The destructor deletes the key even when one of the assertions below leaves the test early;
    // otherwise later runs of the setup program would lack the library too. Being declared before
    // setup, the object is destroyed after it, so the key stays for the whole run.
    struct TOverride {
        std::string key;
        TRegistry user;
        ~TOverride() { user.DeleteKey(key); }
    } override{key, {}};
    ASSERT_TRUE(override.user.OpenKey(key + "\\DllOverrides", true));
    ASSERT_TRUE(override.user.WriteString("wininet", "")) << LastError().Message;
    override.user.CloseKey();
    TSetupProcess setup(temp, content);

    // The list still opens: the library is only missed once the download is started.
    setup.robot.Click(OpenList(setup), IDOK);
    HWND fatal = Box(setup, "Fatal Error", "Failed to load Windows Internet subsystem (wininet.dll)");
    setup.robot.PressKey(fatal, VK_RETURN);
    // The fatal box is the last window; no closing message is waited for after it.
    EXPECT_EQ(setup.ExitCode(), 8);
    EXPECT_FALSE(FileExists(Target("grid.dll")));
    EXPECT_TRUE(server.Requests(tag).empty());
}

// Adds one component to the base fixture, whose transfer the server keeps slow. A test can
// therefore press Abort in the middle of a download without racing against its end.
class CompDownloadHeldTest : public CompDownloadDialogTest {
protected:
    // One component whose transfer the server holds until released; the dialog once it shows
    // the progress of that transfer.
    HWND StartHeldDownload(TSetupProcess& setup)
    {
        HWND list = OpenList(setup);
        setup.robot.Click(list, IDOK);
        // A text that begins with a percent sign shows that the worker has reported progress, so
        // the transfer is under way and not just requested.
        setup.robot.WaitUntil(
            [&] {
                return Shows(list, IDC_INET_PROGRESS) &&
                       setup.robot.ControlText(list, IDC_INET_LOWER).compare(0, 1, "%") == 0;
            },
            "the progress of the held transfer");
        EXPECT_FALSE(Shows(list, IDC_INET_ICON));
        EXPECT_FALSE(Shows(list, IDC_INET_TEXT));
        // Download is disabled during the transfer, so it cannot be started twice.
        EXPECT_FALSE(Enabled(list, IDOK));
        EXPECT_EQ(setup.robot.ControlText(list, IDC_INET_UPPER), "Downloading " + component + " ...");
        return list;
    }
    void SetUp() override
    {
        // Comes first, because the tag and the package content used below are set up there.
        CompDownloadDialogTest::SetUp();
        name = tag + "-held.stg";
        // The tag is part of the component's name too, because the partial file on disk is named
        // after the component; the last test searches for it by that name.
        component = "Held" + tag;
        // At 50 KB a second the 4,000,000 bytes need about 80 seconds unless the test releases
        // them.
        size = Publish(name, "grid.dll", grid);
        AddComponent(component, {"WebAddress=" + server.Url("/hold/" + name), "WebSize=" + std::to_string(size),
                              "FileCount=1", "File1=" + Target("grid.dll")});
    }

    // Random bytes do not compress. The server trickles 50 KB a second until released, and
    // the file is larger than what the sockets buffer while the worker waits on a question:
    // the transfer cannot end before the test releases it.
    const std::vector<uint8_t> grid = RandomBytes(4000000);
    std::string name, component;
    int32_t size = 0;
};

TEST_F(CompDownloadHeldTest, AbortAnsweredNoLetsTheTransferGoOn)
{
    TSetupProcess setup(temp, content);
    HWND list = StartHeldDownload(setup);
    setup.robot.PostClick(list, IDCANCEL);
    HWND confirm = Box(setup, "Confirmation", "This will terminate the setup.");
    setup.robot.Click(confirm, IDNO);
    setup.robot.WaitUntil([&] { return Enabled(list, IDCANCEL); }, "Abort enabled again");
    // Read only after No has taken effect, so the change waited for next shows progress made after
    // the answer.
    const std::string before = setup.robot.ControlText(list, IDC_INET_LOWER);
    setup.robot.WaitUntil([&] { return setup.robot.ControlText(list, IDC_INET_LOWER) != before; },
                          "the transfer to go on after No");
    // Released only after that change was seen; done earlier, the transfer could finish and close
    // the dialog before the comparison.
    server.Release(name);
    setup.robot.WaitUntilGone(list);
    EXPECT_EQ(setup.ClosingMessage(), "Setup completed.");
    EXPECT_EQ(setup.ExitCode(), 0);
    // The whole content is compared, so bytes lost or doubled around the question would show.
    EXPECT_EQ(ReadFileText(Target("grid.dll")), Text(grid));
}

TEST_F(CompDownloadHeldTest, AbortAnsweredYesEndsTheDialogAndInstallsNothing)
{
    TSetupProcess setup(temp, content);
    HWND list = StartHeldDownload(setup);
    setup.robot.PostClick(list, IDCANCEL);
    setup.robot.Click(Box(setup, "Confirmation", "This will terminate the setup."), IDYES);
    setup.robot.WaitUntilGone(list);
    EXPECT_EQ(setup.ClosingMessage(), "Setup aborted.");
    EXPECT_EQ(setup.ExitCode(), 8);
    // The setup has already ended, so this cannot change its outcome; it only lets the server
    // finish the held transfer.
    server.Release(name);
    EXPECT_FALSE(FileExists(Target("grid.dll")));
    // The partial storage file went with the run's temporary files.
    EXPECT_EQ(FindFileBelow(GetTempFolder(), component + ".stg"), "");
}

}  // namespace
