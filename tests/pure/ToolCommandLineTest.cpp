// The tools' command lines as a vendor or a script types them: help and version on standard
// output with exit code 0, a command line the tool cannot follow refused with exit code 2
// and nothing written, the result said plainly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "PackCommand.h"
#include "StgWriter.h"
#include "StgWriterCommand.h"
#include "support/TestSupport.h"

namespace {

using TTool = int (*)(const std::vector<std::string>&, std::FILE*, std::FILE*);

TEST(ToolCommandLine, AnswersRefusalsAndResults)
{
    const char* const kVersion = " \\(Zembrin Setup\\) [0-9]+\\.[0-9]+\\.[0-9]+\n$";
    const struct {
        TTool tool;
        std::vector<std::string> args;  // @ stands for a fresh folder holding a.txt, u.stg and product/
        int code;
        std::string out;  // what standard output matches (a regular expression)
        std::string err;  // a part of standard error; empty: nothing is written there
        bool writes;      // @/out exists afterwards
        bool shipsUninstaller = false;  // @/qxUninst.stg exists afterwards
    } cases[] = {
        {RunYbpack, {"--help"}, 0, "^usage:\n  ybpack build ", "", false},
        {RunYbpack, {"-h"}, 0, "^usage:\n", "", false},
        {RunYbpack, {"build", "--help"}, 0, "^usage:\n", "", false},
        {RunYbpack, {"--version"}, 0, std::string("^ybpack") + kVersion, "", false},
        {RunYbpack, {}, 2, "^$", "ybpack: no command\nusage:", false},
        {RunYbpack, {"pack", "@/out"}, 2, "^$", "ybpack: unknown command pack\n", false},
        // Three files, 236 bytes: the package's own table and texts make it larger.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--package", "@/out"}, 0,
         "^ybpack: wrote .*out \\([0-9]+ bytes\\): 3 files, 236 bytes, packed into [0-9]+ bytes\n$", "", true},
        // The uninstaller's storage file goes beside the output, where the setup program looks.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--uninstall", "--uninstaller-storage", "@/u.stg",
                     "--package", "@/out"}, 0, "^ybpack: wrote ", "ybpack: note: ship ", true, true},
        // One the component setup could not read would leave the product without its uninstaller.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--uninstall", "--uninstaller-storage", "@/a.txt",
                     "--package", "@/out"}, 1, "^$",
         "a.txt is not a storage file the component setup can read: the file (1 bytes) is too short", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--uninstall", "--uninstaller-storage", "@/gone",
                     "--package", "@/out"}, 1, "^$", "gone is not there", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--uninstaller-storage", "@/a.txt", "--package",
                     "@/out"}, 2, "^$", "ybpack: --uninstaller-storage goes with --uninstall\n", false},
        {RunYbpack, {"build", "@/a.txt", "--uninstall", "--package", "@/out"}, 2, "^$", "--uninstall go with --folder", false},
        // The vendor's identity: bad input is named, and nothing is written.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--icon", "@/a.txt", "-o", "@/out", "--setup",
                     "@/a.txt"}, 1, "^$", "a.txt is not an icon file: it does not start with the header", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--execution-level", "root", "-o", "@/out",
                     "--setup", "@/a.txt"}, 1, "^$", "--execution-level root is not admin, highest or user", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--version-info", "FileVersion=1.2", "-o",
                     "@/out", "--setup", "@/a.txt"}, 1, "^$", "FileVersion \"1.2\" is not four numbers", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--version-info", "Build=7", "-o", "@/out",
                     "--setup", "@/a.txt"}, 1, "^$", "unknown version key \"Build\"", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--version-info", "ProductName=P", "-o", "@/out",
                     "--setup", "@/a.txt"}, 1, "^$", "--version-info lacks CompanyName, FileDescription", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--execution-level", "user", "--package",
                     "@/out"}, 1, "^$", "belong to a setup program: build it with -o", false},
        {RunYbpack, {"build", "@/a.txt", "--icon", "@/a.txt", "-o", "@/out"}, 2, "^$", "go with --folder", false},
        // An empty value (a variable a script did not set) or an option given twice would
        // silently stand for another value: refused, as the manifest refuses them.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--icon", "", "-o", "@/out"}, 2, "^$",
         "ybpack: --icon is given an empty value\n", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--execution-level", "", "-o", "@/out"}, 2, "^$",
         "ybpack: --execution-level is given an empty value\n", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--execution-level", "user",
                     "--execution-level", "admin", "-o", "@/out"}, 2, "^$", "ybpack: --execution-level is given twice\n",
         false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--product", "Q", "--package", "@/out"}, 2, "^$",
         "ybpack: --product is given twice\n", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--codepage", "1251", "--codepage", "1252",
                     "--package", "@/out"}, 2, "^$", "ybpack: --codepage is given twice\n", false},
        {RunYbpack, {"list", "@/a.txt", "--codepage", "1251", "--codepage", "1252"}, 2, "^$",
         "ybpack: --codepage is given twice\n", false},
        {RunYbpack, {"build", "--folder", "@/product", "--product", "P", "--version-info", "ProductName=",
                     "--version-info", "CompanyName=C", "-o", "@/out", "--setup", "@/a.txt"}, 1, "^$",
         "--version-info: ProductName is empty; it is required", false},
        // UTF-8 as the package's code page, on every system.
        {RunYbpack, {"build", "--folder", "@/product", "--product", "\xD0\x96", "--codepage", "65001", "--package",
                     "@/out"}, 0, "^ybpack: wrote ", "", true},
        {RunStgWriter, {"--help"}, 0, "^usage:\n  stgwriter create ", "", false},
        {RunStgWriter, {"-h"}, 0, "^usage:\n", "", false},
        {RunStgWriter, {"create", "--help"}, 0, "^usage:\n", "", false},
        {RunStgWriter, {"--version"}, 0, std::string("^stgwriter") + kVersion, "", false},
        // A storage file without members installs nothing.
        {RunStgWriter, {"create", "@/out"}, 2, "^$", "stgwriter: create needs at least one FILE", false},
        {RunStgWriter, {"create", "@/out", "@/a.txt", "--name", "b.txt"}, 2, "^$",
         "stgwriter: --name is for the FILE after it, and no FILE follows", false},
        {RunStgWriter, {"create", "--zlib", "@/out"}, 2, "^$", "the storage file comes right after the command", false},
        // After create, --version has always named the file's format.
        {RunStgWriter, {"create", "@/out", "--version", "0x0101", "@/a.txt"}, 0, "out: 1 member\n$", "", true},
    };
    for (const auto& c : cases) {
        TTempFolder dir;
        std::vector<std::string> args;
        std::string line;
        for (const std::string& arg : c.args) {
            args.push_back(arg[0] == '@' ? dir.Path() + arg.substr(1) : arg);
            line += " " + arg;
        }
        SCOPED_TRACE(line);
        PutFileText(dir.File("a.txt"), "a");
        TStgWriterMember member;
        member.Name = "qxUninst.exe";
        member.Data = PatternBytes(100, 1);
        ASSERT_TRUE(WriteStorageFile(dir.File("u.stg"), TStgWriterOptions(), {member})) << LastError().Message;
        std::filesystem::create_directories(dir.File("product/docs"));
        PutFileText(dir.File("product/readme.txt"), std::string(100, 'r'));
        PutFileText(dir.File("product/setup.inf"), std::string(100, 's'));
        PutFileText(dir.File("product/docs/guide.txt"), std::string(36, 'g'));
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(c.tool(args, out, err), c.code);
        const std::string said = PrintedTo(out), complained = PrintedTo(err);
        EXPECT_TRUE(std::regex_search(said, std::regex(c.out))) << said;
        if (c.err.empty())
            EXPECT_EQ(complained, "");
        else
            EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
        EXPECT_EQ(std::filesystem::exists(dir.File("out")), c.writes);
        EXPECT_EQ(std::filesystem::exists(dir.File("qxUninst.stg")), c.shipsUninstaller);
    }
}

}  // namespace
