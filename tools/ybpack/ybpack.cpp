// ybpack: builds a setup program from a manifest and a folder of files, and lists what a
// package holds.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Embed.h"
#include "PackLoader.h"
#include "PackageLister.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  ybpack build MANIFEST -o OUT.exe [--setup SETUP.exe] [--strip-signature]\n"
    "                                                         setup program with the package\n"
    "  ybpack build MANIFEST --module OUT.dll                 resource-only module (setup.exe OUT.dll)\n"
    "  ybpack build MANIFEST --package OUT.pkg                the package bytes alone\n"
    "  ybpack list FILE [--password PASSWORD]                 what a package, module or setup program holds\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ybpack: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

// A build pipeline sets SOURCE_DATE_EPOCH for reproducible output: the program's header then
// carries that time instead of the one setup.exe was linked at.
TRewriteOptions ReproducibleTime()
{
    TRewriteOptions options;
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch)
        return options;
    char* end = nullptr;
    errno = 0;
    const unsigned long long seconds = std::strtoull(epoch, &end, 10);
    if (*end || errno || !std::isdigit(static_cast<unsigned char>(*epoch)) || seconds > UINT32_MAX)
        throw EError(std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970 up to 4294967295: ") + epoch);
    options.setTimeStamp = true;
    options.timeStamp = static_cast<uint32_t>(seconds);
    return options;
}

int Build(const std::vector<std::string>& args)
{
    std::string manifest, output, setup, mode;
    TRewriteOptions options = ReproducibleTime();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((arg == "-o" || arg == "--module" || arg == "--package") && hasValue) {
            if (!mode.empty())
                return Usage("give one of -o, --module and --package");
            mode = arg;
            output = args[++i];
        } else if (arg == "--setup" && hasValue) {
            setup = args[++i];
        } else if (arg == "--strip-signature") {
            options.stripSignature = true;
        } else if (arg[0] != '-' && manifest.empty()) {
            manifest = arg;
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    if (manifest.empty() || mode.empty())
        return Usage("build needs a manifest and an output");
    if ((!setup.empty() || options.stripSignature) && mode != "-o")
        return Usage("--setup and --strip-signature go with -o");

    const std::vector<TRcData> resources = BuildFromManifestFile(manifest);
    if (mode == "--package") {
        if (resources.size() > 1)
            throw EError("Dialogs and ClientDll travel as resources of a module; write -o or --module instead");
        WriteBytes(output, resources[0].data);
    } else if (mode == "--module") {
        WriteBytes(output, BuildResourceModule(resources));
    } else {
        EmbedResources(setup.empty() ? DefaultSetupProgram() : setup, output, resources, options);
    }
    std::printf("ybpack: wrote %s (package of %s bytes)\n", output.c_str(), std::to_string(resources[0].data.size()).c_str());
    return 0;
}

int List(const std::vector<std::string>& args)
{
    std::string file, password;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--password" && i + 1 < args.size())
            password = args[++i];
        else if (args[i][0] != '-' && file.empty())
            file = args[i];
        else
            return Usage("unexpected argument " + args[i]);
    }
    if (file.empty())
        return Usage("list needs a file");
    const std::string bytes = ReadFileText(file);
    const TPackageReport report = DescribeFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), password);
    std::fputs(report.text.c_str(), stdout);
    if (report.problems > 0) {
        std::fprintf(stderr, "ybpack: %s: %d problem(s) found\n", file.c_str(), report.problems);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command");
    try {
        if (args[0] == "build")
            return Build(args);
        if (args[0] == "list")
            return List(args);
        return Usage("unknown command " + args[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ybpack: %s\n", error.what());
        return 1;
    }
}
