// Download speed of a component: setup.exe downloading and installing a 64 MB component
// from the local test server, beside a bare WinInet loop fetching the same file into a file.
// Run under Wine with a display, each mode in a process of its own:
//   bench_download make SOURCE SETUP FOLDER URL
//                                          the storage file FOLDER\big.stg (served as URL), and
//                                          SETUP: setup.exe SOURCE with a package that needs it
//   bench_download reference URL FILE      the bare loop
//   bench_download setup SETUP INSTALLED   setup.exe, the download started by the robot;
//                                          INSTALLED is the component's file
// Each measurement prints one line: mode, megabytes, seconds, MB/s.
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Embed.h"
#include "PackageWriter.h"
#include "Robot.h"
#include "StgWriter.h"
#include "compDialogIDs.h"
#include "ybDialogIDs.h"
#include "rtl/FileStream.h"
#include "setup/ybTypes.h"

namespace {

constexpr size_t kSize = 64u << 20;

using TClock = std::chrono::steady_clock;

void Report(const char* mode, double bytes, TClock::time_point start)
{
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    std::printf("%s %.1f MB %.3f s %.1f MB/s\n", mode, bytes / 1e6, seconds, bytes / 1e6 / seconds);
}

// A step of the program's own code that failed: its error, and the exit code of a failed
// measurement.
int Failed()
{
    std::fprintf(stderr, "%s\n", TakeError().Message.c_str());
    return 1;
}

// Writes what the request delivers into the file at path, through one buffer.
TStatus CopyDownload(HINTERNET request, const std::string& path, double& total)
{
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::Create));
    const char* block = std::getenv("YB_BENCH_BLOCK");
    std::vector<char> buffer(block ? std::strtoul(block, nullptr, 10) : 1u << 16);
    DWORD got = 0;
    while (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) && got > 0) {
        YB_TRY(file.WriteBuffer(buffer.data(), static_cast<int32_t>(got)));
        total += got;
    }
    return file.Close();
}

int Make(const std::string& source, const std::string& setup, const std::string& folder, const std::string& url)
{
    // Stored as is (no filter): the install is a plain copy beside the transfer.
    TStgWriterMember member;
    member.Name = "big.bin";
    member.ID = 1;
    member.Attributes = 0x0200;
    member.Data.resize(kSize);
    uint32_t state = 2463534242u;
    for (uint8_t& byte : member.Data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    TStgWriterOptions options;
    options.Flags = 0;
    const std::string storage = folder + "\\big.stg";
    if (!WriteStorageFile(storage, options, {member}))
        return Failed();
    TFileStream written;
    if (!written.Open(storage, TFileMode::OpenRead))
        return Failed();
    const TResult<int64_t> measured = written.Size();
    if (!measured)
        return Failed();
    const int64_t size = *measured;

    TPackageContent content;
    content.messages = DefaultMessages();
    content.messages[msgWelcomeText] = "";
    content.messages[msgProductName] = "Download Bench";
    content.header.Flags = pfDefaultFolder;
    content.header.DefaultFolder = folder + "\\app";
    content.files = {{"readme.txt", std::vector<uint8_t>(100, 'r'), true, -1}};
    content.header.Components.Add("Big");
    for (const std::string& line : {std::string("[Big]"), "WebAddress=" + url, "WebSize=" + std::to_string(size),
                                    std::string("FileCount=1"), "File1=" + folder + "\\shared\\big.bin"})
        content.header.ComponentInfLines.Add(line);
    EmbedResources(source, setup, {{"YB_STORAGE", BuildPackage(content)}});
    return 0;
}

int Reference(const std::string& url, const std::string& path)
{
    const auto start = TClock::now();
    HINTERNET session = InternetOpenA("bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET request = session ? InternetOpenUrlA(session, url.c_str(), nullptr, 0,
                                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                : nullptr;
    if (!request) {
        std::fprintf(stderr, "cannot open %s (%lu)\n", url.c_str(), GetLastError());
        return 1;
    }
    double total = 0;
    const TStatus copied = CopyDownload(request, path, total);
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    if (!copied)
        return Failed();
    Report("reference", total, start);
    return 0;
}

int Setup(const std::string& program, const std::string& installed)
{
    const TStartedProgram started = StartProgram("\"" + program + "\"");
    TRobot robot(600000);
    TWindowQuery query;
    query.ProcessId = started.ProcessId;
    query.Caption = "Internet Setup";
    HWND prompt = robot.WaitForWindow(query);
    robot.PressKey(prompt, VK_RETURN);
    HWND list = nullptr;
    robot.WaitUntil(
        [&] {
            list = FindWindowExA(nullptr, nullptr, "#32770", "Internet Setup");
            while (list && !(IsWindowVisible(list) && GetDlgItem(list, IDC_INET_STATUS) &&
                             GetDlgItem(list, IDC_INET_PROGRESS)))
                list = FindWindowExA(nullptr, list, "#32770", "Internet Setup");
            return list != nullptr;
        },
        "the download list");
    const auto start = TClock::now();
    robot.Click(list, IDOK);
    // The component's file appears when its download has ended and its installation begins.
    bool downloaded = false;
    while (IsWindow(list) && IsWindowVisible(list)) {
        if (!downloaded && GetFileAttributesA(installed.c_str()) != INVALID_FILE_ATTRIBUTES) {
            downloaded = true;
            Report("download", static_cast<double>(kSize), start);
        }
        Sleep(1);
    }
    Report("setup", static_cast<double>(kSize), start);
    query.Caption = "Information";
    HWND closing = robot.WaitForWindow(query);
    const std::string text = robot.ControlText(closing, IDC_DLG_TEXT);
    robot.PressKey(closing, VK_RETURN);
    WaitForSingleObject(started.Process, 60000);
    CloseHandle(started.Process);
    if (text != "Setup completed.") {
        std::fprintf(stderr, "the setup ended with \"%s\"\n", text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && args[0] == "make")
            return Make(args[1], args[2], args[3], args[4]);
        if (args.size() == 3 && args[0] == "reference")
            return Reference(args[1], args[2]);
        if (args.size() == 3 && args[0] == "setup")
            return Setup(args[1], args[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_download make SOURCE SETUP FOLDER URL | reference URL FILE | setup SETUP INSTALLED\n");
    return 2;
}
