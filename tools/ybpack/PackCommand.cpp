// ybpack's command line: builds a setup program from a manifest or a folder of files, and
// lists what a package holds.
#include "PackCommand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Embed.h"
#include "PackProgress.h"
#include "PackLoader.h"
#include "PackageLister.h"
#include "ProgramFit.h"
#include "ToolErrors.h"
#include "ToolOptions.h"
#include "rtl/FileStream.h"

namespace fs = std::filesystem;

namespace {

// Runs one build or one listing from the command line and turns the result into an exit code: 0
// for success, 1 for a failure or a listing with problems, 2 for a command line that cannot be
// accepted. RunYbpack picks Build or List and hands over all arguments, with the command itself
// still at index 0. Build collects its options in a TBuildArguments, has the loader make a
// TManifest from a manifest or a folder, and gets back resources that are written only when the
// output is. Problems with the arguments travel as texts and print the usage, while other failures
// are thrown and caught in RunYbpack.
const char kUsage[] =
    "usage:\n"
    "  ybpack build MANIFEST -o OUT.exe [--setup SETUP.exe] [--strip-signature]\n"
    "                                       setup program with the package\n"
    "  ybpack build --folder DIR --product NAME -o OUT.exe [--password-file FILE] [--silent]\n"
    "               [--target-folder PATH] [--setup SETUP.exe] [--strip-signature]\n"
    "               [--uninstall [--uninstaller-storage FILE]] [--execution-level admin|highest|user]\n"
    "               [--icon FILE.ico] [--version-info KEY=VALUE]...\n"
    "                                       the same for a whole folder, without a manifest;\n"
    "                                       --uninstall registers the product for uninstall and\n"
    "                                       puts the uninstaller's qxUninst.stg beside OUT.exe\n"
    "                                       (default: the one beside SETUP.exe); the vendor's\n"
    "                                       elevation (default admin), icon and version information\n"
    "                                       (ProductName, CompanyName, FileDescription, FileVersion,\n"
    "                                       ProductVersion, LegalCopyright; Comments, OriginalFilename)\n"
    "  ybpack build MANIFEST --module OUT.dll   resource-only module (setup.exe OUT.dll)\n"
    "  ybpack build MANIFEST --package OUT.pkg  the package bytes alone\n"
    "  build also takes --quiet (errors only) or --verbose (a line per file), --threads N\n"
    "  (files compressed ahead of the writer; default one per core, 0 none),\n"
    "  --follow-links (folders take the files behind links to folders; a loop is refused), and\n"
    "  --codepage N (the ANSI code page of the machines the setup program is for, default 1252,\n"
    "  65001 for UTF-8: UTF-8 names and texts are written in it; a name it cannot hold is refused);\n"
    "  each option at most once and never empty (--version-info once per key)\n"
    "  ybpack list FILE [--password PASSWORD] [--codepage N]\n"
    "                                       what a package, module or setup program holds\n"
    "  ybpack --help | -h                       this text (also after a command: ybpack build --help)\n"
    "  ybpack --version                         the version\n";

// Where a run writes: its results and answers, and its errors, notes and progress.
struct TConsole {
    // Both streams belong to the caller of RunYbpack; they are only borrowed here and not closed.
    std::FILE* out;
    std::FILE* err;
};

// Returns the exit code 2, so that a caller can end with "return Usage(...)"; scripts can tell it
// from the 1 of a failed run.
int Usage(const TConsole& console, const std::string& problem)
{
    std::fprintf(console.err, "ybpack: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// A build pipeline sets SOURCE_DATE_EPOCH for reproducible output: the program's header then
// carries that time instead of the one setup.exe was linked at.
TRewriteOptions ReproducibleTime()
{
    TRewriteOptions options;
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // Unset and empty mean the same: the options stay as they are by default.
    if (!epoch || !*epoch)
        return options;
    char* end = nullptr;
    // strtoull reports an overflow through errno and does not clear it on success, so an older
    // error would otherwise look like one of this call.
    errno = 0;
    const unsigned long long seconds = std::strtoull(epoch, &end, 10);
    // The digit test covers what strtoull accepts by itself: it skips leading blanks and takes a
    // sign, so "-1" would wrap round to a huge number. A rest such as the "x" of "12x" shows in
    // end. 4294967295 is the last value taken; 4294967296 no longer fits the 32-bit field.
    if (*end || errno || !std::isdigit(static_cast<unsigned char>(*epoch)) || seconds > UINT32_MAX)
        throw EError(std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970 up to 4294967295: ") + epoch);
    options.setTimeStamp = true;
    options.timeStamp = static_cast<uint32_t>(seconds);
    return options;
}

// The first line of the file, without its line break. A password file is a line of text:
// the most read of it leaves room for a few, and a device does not run on.
std::string ReadPassword(const std::string& path)
{
    std::string text;
    try {
        // The limit is 65536 bytes; a larger file is refused, not cut off.
        text = ReadTextFile(path, 64 << 10);
    } catch (const EError& error) {
        throw EError("Cannot read the password file: " + error.Message());
    }
    // Without a line break the search gives npos and the whole text stays. "abc\r\nxyz" gives
    // "abc"; blanks at the end of the line remain part of the password. A file that starts with a
    // line break gives an empty text and is refused below.
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.empty())
        throw EError("The password file " + path + " holds no password on its first line");
    return text;
}

bool IsTerminal(std::FILE* file)
{
#ifdef _WIN32
    return _isatty(_fileno(file)) != 0;
#else
    return isatty(fileno(file)) != 0;
#endif
}

// The steady clock does not jump when the system time is set. Its starting point is unspecified,
// so only the difference of two results means anything.
double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Gives 0 when the size cannot be read: the number only goes into the result line, and a finished
// build should not fail for it. The error has to be tested, because file_size then returns the
// largest uintmax_t.
uint64_t FileSize(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(fs::u8path(path), error);
    return error ? 0 : size;
}

// Filled by ParseBuild, apart from the time stamp, which Build sets beforehand. Build then
// completes the folder part with the password, the output, the link rule and the code page before
// FolderManifest sees it.
struct TBuildArguments {
    // The mode is the option's own text, "-o", "--module" or "--package"; while it is empty, no
    // output has been named.
    std::string manifest, output, setup, mode;
    TFolderOptions folder;
    std::string passwordFile;
    std::string uninstallerStorage;
    // Applies to both kinds of build: LoadManifest takes it as an argument, and Build copies it
    // into folder for FolderManifest. The code page below is handled the same way.
    bool followLinks = false;
    TRewriteOptions options;
    TVerbosity verbosity = TVerbosity::Normal;
    // -1 stands for an option that was not given. The parser takes digits only, so the command
    // line cannot produce it, and 0 remains a choice of its own.
    int threads = -1;
    uint32_t codePage = kDefaultCodePage;
};

// "--codepage N": false when N is not a number a code page could have.
bool ParseCodePage(const std::string& text, uint32_t& codePage)
{
    // At most five digits keep stoul from throwing: the largest number to reach it is 99999. The
    // range test then refuses "0" and "70000". By that time codePage is already overwritten, so a
    // caller must not go on with it after false; both callers stop.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    codePage = static_cast<uint32_t>(std::stoul(text));
    return codePage > 0 && codePage <= 65535;
}

const char kCodePageProblem[] = "--codepage takes the number of a Windows code page (1252, 1251, 932, ...)";

// The options that take a value; --version-info alone may come more than once (a key each).
bool TakesValue(const std::string& arg)
{
    static const char* const options[] = {"-o", "--module", "--package", "--setup", "--threads", "--folder", "--product",
                                          "--password-file", "--target-folder", "--uninstaller-storage",
                                          "--execution-level", "--icon", "--version-info", "--codepage"};
    // A build option with a value needs an entry here as well as its branch in ParseBuild; without
    // the entry, RepeatedOrEmpty would let an empty value pass.
    return std::find(std::begin(options), std::end(options), arg) != std::end(options);
}

// A command line's option given twice, or a value left empty, as the manifest refuses a key set
// twice or an empty file name: the second value would silently win, and an empty one (a
// variable a script did not set) would stand for the default unseen. An empty text when
// args[i] is neither.
std::string RepeatedOrEmpty(const std::vector<std::string>& args, size_t i, std::set<std::string>& seen)
{
    const std::string& arg = args[i];
    // Plain words and a lone "-" are left to the caller. Option values do not come here, since the
    // callers step over them with ++i.
    if (arg.size() < 2 || arg[0] != '-')
        return "";
    // The order of the test matters: --version-info is never put into seen, so it can repeat. For
    // others, insert reports false on the second sight, so "--silent --silent" is refused.
    if (arg != "--version-info" && !seen.insert(arg).second)
        return arg + " is given twice";
    // An option that needs a value but is the last argument passes here; ParseBuild finds no value
    // for it and calls it unexpected.
    if (TakesValue(arg) && i + 1 < args.size() && args[i + 1].empty())
        return arg + " is given an empty value";
    return "";
}

// An empty text on success, else the problem.
std::string ParseBuild(const std::vector<std::string>& args, TBuildArguments& a)
{
    bool quick = false;
    std::set<std::string> seen;
    // args[0] is the command "build".
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string refused = RepeatedOrEmpty(args, i, seen);
        if (!refused.empty())
            return refused;
        if ((arg == "-o" || arg == "--module" || arg == "--package") && hasValue) {
            // Catches two different outputs, such as "-o a.exe --module b.dll"; the same option
            // twice has already been refused above.
            if (!a.mode.empty())
                return "give one of -o, --module and --package";
            a.mode = arg;
            a.output = args[++i];
        } else if (arg == "--setup" && hasValue) {
            a.setup = args[++i];
        } else if (arg == "--strip-signature") {
            a.options.stripSignature = true;
        } else if (arg == "--quiet" || arg == "--verbose") {
            // The two options have different texts, so the check for repeats does not see them as
            // a pair.
            if (a.verbosity != TVerbosity::Normal)
                return "give one of --quiet and --verbose";
            a.verbosity = arg == "--quiet" ? TVerbosity::Quiet : TVerbosity::Verbose;
        } else if (arg == "--threads" && hasValue) {
            const std::string& count = args[++i];
            // Three digits at most, so stoi cannot overflow and 999 is the largest count.
            if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos)
                return "--threads takes a number of threads (0: none beside the writer)";
            a.threads = std::stoi(count);
        } else if (arg == "--folder" && hasValue) {
            a.folder.folder = args[++i];
            quick = true;
        } else if (arg == "--product" && hasValue) {
            a.folder.product = args[++i];
        } else if (arg == "--password-file" && hasValue) {
            a.passwordFile = args[++i];
        } else if (arg == "--silent") {
            a.folder.silent = true;
        } else if (arg == "--target-folder" && hasValue) {
            a.folder.targetFolder = args[++i];
        } else if (arg == "--uninstall") {
            a.folder.uninstall = true;
        } else if (arg == "--uninstaller-storage" && hasValue) {
            a.uninstallerStorage = args[++i];
        } else if (arg == "--execution-level" && hasValue) {
            a.folder.executionLevel = args[++i];
        } else if (arg == "--icon" && hasValue) {
            a.folder.icon = args[++i];
        } else if (arg == "--version-info" && hasValue) {
            // Only collected here; SetFolderVendor splits each pair at its first "=" and checks
            // the key and value.
            a.folder.versionInfo.push_back(args[++i]);
        } else if (arg == "--follow-links") {
            a.followLinks = true;
        } else if (arg == "--codepage" && hasValue) {
            if (!ParseCodePage(args[++i], a.codePage))
                return kCodePageProblem;
        } else if (!arg.empty() && arg[0] != '-' && a.manifest.empty()) {
            // The first plain word is the manifest. A second one, or an empty argument, falls
            // through to the refusal below.
            a.manifest = arg;
        } else {
            return "unexpected argument " + arg;
        }
    }
    if (a.mode.empty())
        return "build needs an output (-o, --module or --package)";
    // Exactly one of the two must be given. With both, the sides are true and true; with neither,
    // false and false; either way they are equal and the build is refused.
    if (quick == !a.manifest.empty())
        return "build takes a manifest or --folder";
    const bool folderOptions = !a.folder.product.empty() || !a.passwordFile.empty() || a.folder.silent ||
                               !a.folder.targetFolder.empty() || a.folder.uninstall;
    // A manifest build does not use the folder options, so they are refused instead of being
    // ignored without a word.
    if (!quick && folderOptions)
        return "--product, --password-file, --silent, --target-folder and --uninstall go with --folder";
    const bool vendorOptions = !a.folder.executionLevel.empty() || !a.folder.icon.empty() || !a.folder.versionInfo.empty();
    if (!quick && vendorOptions)
        return "--execution-level, --icon and --version-info go with --folder (a manifest gives ExecutionLevel, Icon "
               "and [Version])";
    if (!a.uninstallerStorage.empty() && !a.folder.uninstall)
        return "--uninstaller-storage goes with --uninstall";
    // Only the -o branch of Build reads a setup program and rewrites it; the other two outputs
    // have nothing these options could act on.
    if ((!a.setup.empty() || a.options.stripSignature) && a.mode != "-o")
        return "--setup and --strip-signature go with -o";
    return "";
}

// The uninstaller's storage file a --uninstall build ships: the one given, else the one the
// build of the setup program made beside it. Checked before anything is packed: one the
// component setup could not read would leave the product without its uninstaller.
std::string UninstallerStorage(const TBuildArguments& a, const std::string& setup)
{
    // A setup path without a folder, such as "setup.exe", has an empty parent, and the storage
    // file is then looked for in the current folder.
    const fs::path storage = a.uninstallerStorage.empty()
                                 ? fs::u8path(setup).parent_path() / kUninstallerStorageName
                                 : fs::u8path(a.uninstallerStorage);
    std::error_code error;
    // The error code is not looked at: is_regular_file gives false when the path cannot be
    // examined, which is reported as a missing file.
    if (!fs::is_regular_file(storage, error))
        throw EError("the uninstaller's storage file " + storage.u8string() + " is not there" +
                     (a.uninstallerStorage.empty() ? " (it is made with the setup program; or give --uninstaller-storage FILE)"
                                                   : ""));
    // The problem text starts with its verb ("is not a storage file ..."), so it completes the
    // sentence that names the path.
    const std::string problem = StorageFileProblem(storage.u8string());
    if (!problem.empty())
        throw EError("the uninstaller's storage file " + storage.u8string() + " " + problem);
    return storage.u8string();
}

// The setup program finds the uninstaller's storage file beside itself: it goes beside the
// output under the name the package gives it.
void ShipBeside(const std::string& storage, const std::string& output, const TConsole& console)
{
    const fs::path target = fs::u8path(output).parent_path() / kUninstallerStorageName;
    std::error_code error;
    // Copying a file onto itself would fail, which would happen when the output goes into the
    // folder the storage file is already in. When there is no target yet, equivalent gives false
    // and the copy is made; copy_file then sets error anew.
    if (!fs::equivalent(fs::u8path(storage), target, error)) {
        fs::copy_file(fs::u8path(storage), target, fs::copy_options::overwrite_existing, error);
        if (error)
            throw EError("cannot copy " + storage + " to " + target.u8string() + ": " + error.message());
    }
    std::fprintf(console.err, "ybpack: note: ship %s with %s: it brings the uninstaller\n", target.u8string().c_str(),
                 output.c_str());
}

// The arguments, the storage file and all the manifest's sources are checked before the output is
// written, so most mistakes leave no output behind. The manifest must live until the writing is
// done, because the resources refer to it.
int Build(const std::vector<std::string>& args, const TConsole& console)
{
    TBuildArguments a;
    // Must come before ParseBuild: it replaces all the options, and a later assignment would wipe
    // out the stripSignature set by --strip-signature.
    a.options = ReproducibleTime();
    const std::string problem = ParseBuild(args, a);
    if (!problem.empty())
        return Usage(console, problem);
    if (!a.passwordFile.empty())
        a.folder.password = ReadPassword(a.passwordFile);
    a.folder.output = a.output;
    a.folder.followLinks = a.followLinks;
    a.folder.codePage = a.codePage;
    const std::string setup = a.setup.empty() ? DefaultSetupProgram() : a.setup;
    const std::string uninstallerStorage = a.folder.uninstall ? UninstallerStorage(a, setup) : std::string();
    // ParseBuild has made sure that exactly one of the manifest and the folder is given, so an
    // empty manifest path means a folder build.
    std::unique_ptr<TManifest> manifest =
        a.manifest.empty() ? FolderManifest(a.folder) : LoadManifest(a.manifest, a.output, a.followLinks, a.codePage);
    // An output inside a folder taken whole would carry the last build into this one.
    for (const TManifest::TLeftOut& file : manifest->leftOut) {
        // Completes the sentence below. For the output itself it reads "it is the file this build
        // writes"; for a link or another spelling of its path it reads "it is OUT.exe, which this
        // build writes".
        const std::string which = file.path == file.output ? "the file" : file.output + ", which";
        std::fprintf(console.err, "ybpack: note: %s is left out of the package: it is %s this build writes\n",
                     file.path.c_str(), which.c_str());
    }

    // The program's manifest, icon and version: a module has none of them.
    if (a.mode != "-o" && manifest->vendor.Given())
        throw EError("the execution level, icon and version information belong to a setup program: build it with -o");
    TPackageContent& content = manifest->content;
    content.threads = a.threads;
    // The error stream is passed only when it is a terminal; with a redirected stream the progress
    // gets null in its place.
    TPackProgress progress(content.files, a.verbosity, IsTerminal(console.err) ? console.err : nullptr, console.out,
                           Seconds);
    // The content keeps a pointer to this local object, so progress has to outlive all the writing
    // below.
    content.observer = &progress;
    // No package bytes exist yet: each resource holds a function that produces its data when it is
    // written. That is why the limits can still be applied below.
    std::vector<TNewResource> resources = PackageResources(*manifest);
    // Declared outside the try block because the warning after it needs the limit again.
    TPackageLimit moduleLimit;
    try {
        if (a.mode == "--package") {
            // The first resource is always YB_STORAGE, the package itself, and each DLL adds
            // another. A bare package has room for the first alone.
            if (resources.size() > 1)
                throw EError("Dialogs and ClientDll travel as resources of a module; write -o or --module instead");
            WriteResourceFile(a.output, resources[0]);
        } else if (a.mode == "--module") {
            moduleLimit = ModuleLimit(*manifest);
            // Has to precede the write, since the package is made during it.
            LimitPackage(moduleLimit, content, resources);
            WriteResourceModule(a.output, resources);
        } else {
            // Both the check of the DLLs and the size limit depend on which machine the setup
            // program is built for.
            const TPeMachine machine = ReadModuleMachine(setup);
            CheckDllMachines(*manifest, setup, machine);
            LimitPackage(ProgramLimit(setup, machine), content, resources);
            EmbedResources(setup, a.output, resources, a.options, &manifest->vendor);
        }
    } catch (...) {
        // Ends the progress display before the error goes on to RunYbpack, which prints the
        // message. The bare throw keeps the exception's own type.
        progress.Finish();
        throw;
    }
    progress.Finish();
    // Comes after the writing, so that a failed build does not put a storage file beside an output
    // that was not made.
    if (!uninstallerStorage.empty())
        ShipBeside(uninstallerStorage, a.output, console);
    // A module without DLLs may go with either setup program: one too large for the 32-bit
    // program is still the 64-bit one's, so it is written, and the vendor told.
    if (a.mode == "--module" && moduleLimit.loader.empty()) {
        const TPackageLimit either{"the 32-bit setup program running it from a module,", kMaxModulePackage32,
                                   "only the 64-bit setup program can run " + a.output};
        // An exceeded limit is only a warning here; the module stays and the exit code remains 0.
        const std::string note = PackageSizeProblem(either, content.packageSize, false);
        if (!note.empty())
            std::fprintf(console.err, "ybpack: warning: %s\n", note.c_str());
    }
    if (a.verbosity != TVerbosity::Quiet) {
        // Each file may be nearly 2 GB, so the sum needs 64 bits: three files of 1 GB make
        // 3221225472, more than the 2147483647 of a signed 32-bit number.
        int64_t raw = 0;
        for (const auto& entry : content.header.Files)
            raw += entry->ExtractedSize;
        const std::string result = ResultLine(a.output, FileSize(a.output), static_cast<int>(content.files.size()),
                                              raw, content.packageSize);
        std::fprintf(console.out, "ybpack: %s\n", result.c_str());
    }
    return 0;
}

// Prints the whole report even when it has problems and then returns 1, so a script can tell a
// damaged package by the exit code.
int List(const std::vector<std::string>& args, const TConsole& console)
{
    std::string file, password;
    uint32_t number = kDefaultCodePage;
    std::set<std::string> seen;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string refused = RepeatedOrEmpty(args, i, seen);
        if (!refused.empty())
            return Usage(console, refused);
        if (args[i] == "--password" && i + 1 < args.size())
            password = args[++i];
        else if (args[i] == "--codepage" && i + 1 < args.size()) {
            if (!ParseCodePage(args[++i], number))
                return Usage(console, kCodePageProblem);
        } else if (args[i][0] != '-' && file.empty())
            file = args[i];
        else
            return Usage(console, "unexpected argument " + args[i]);
    }
    // A lone empty argument ends up here too: it is taken as the file and leaves the name empty.
    if (file.empty())
        return Usage(console, "list needs a file");
    // Stands outside the try block, so an error raised for the number keeps its own text and is
    // not reported as a file that cannot be listed.
    TCodePage codePage(number);
    TPackageReport report;
    try {
        TFileStream stream;
        Check(stream.Open(file, TFileMode::OpenRead));
        // The password was packed in the code page, as the setup program's dialog reads it.
        report = DescribeFile(stream, codePage.PackageText(password), &codePage);
    } catch (const EError& error) {
        throw EError("Cannot list " + file + ": " + error.Message());
    }
    std::fputs(report.text.c_str(), console.out);
    // The count goes to the error stream, so it stays visible when the listing is redirected to a
    // file.
    if (report.problems > 0) {
        std::fprintf(console.err, "ybpack: %s: %d problem(s) found\n", file.c_str(), report.problems);
        return 1;
    }
    return 0;
}

}  // namespace

int RunYbpack(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    const TConsole console{out, err};
    if (args.empty())
        return Usage(console, "no command");
    // Help is asked for first, or after a command.
    if (IsHelpOption(args[0]) || (args.size() > 1 && IsHelpOption(args[1]))) {
        // Help that was asked for goes to the output stream with exit code 0, unlike Usage, which
        // writes to the error stream and returns 2. Only the first two arguments are looked at, so
        // a --help further back is an unexpected argument.
        std::fputs(kUsage, out);
        return 0;
    }
    if (args[0] == "--version") {
        std::fputs(VersionText("ybpack").c_str(), out);
        return 0;
    }
    // Build and List report their failures by throwing, and each std::exception ends here as one
    // message and exit code 1.
    try {
        if (args[0] == "build")
            return Build(args, console);
        if (args[0] == "list")
            return List(args, console);
        return Usage(console, "unknown command " + args[0]);
    } catch (const std::exception& error) {
        std::fprintf(err, "ybpack: %s\n", error.what());
        return 1;
    }
}
