#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "run/ybCommandLine.h"
#include "install/NameRules.h"
#include "support/TestSupport.h"

namespace {

// The parsed switches as one comparable text.
std::string Describe(const TSetupSwitches& s)
{
    std::string text = "module=[" + s.ModulePath + "]";
    if (s.Silent)
        text += " S";
    if (s.ShowHelp)
        text += " ?";
    if (s.HasTargetFolder)
        text += " D=[" + s.TargetFolder + "]";
    if (s.HasLogFile)
        text += " LOG=[" + s.LogFile + "]";
    if (s.HasPasswordFile)
        text += " PW=[" + s.PasswordFile + "]";
    return text;
}

struct TLineCase {
    const char* line;
    const char* parsed;
};

TEST(SetupCommandLine, SwitchesAndTheModuleInAnyOrderAndCase)
{
    const std::vector<TLineCase> cases = {
        // Without switches, as it always was: the first argument is the module.
        {"setup.exe", "module=[]"},
        {"\"C:\\Program Files\\setup.exe\"", "module=[]"},
        {"\"C:\\Program Files\\setup.exe\" pkg.dll", "module=[pkg.dll]"},
        {"setup.exe \"C:\\My Files\\pkg.dll\" ignored.dll", "module=[C:\\My Files\\pkg.dll]"},
        {"setup.exe   \t pkg.dll  ", "module=[pkg.dll]"},
        {"setup.exe \"\"", "module=[]"},
        // Switches before and after the module, in any letter case.
        {"setup.exe /S pkg.dll", "module=[pkg.dll] S"},
        {"setup.exe pkg.dll /s", "module=[pkg.dll] S"},
        {"setup.exe /log=C:\\l.log /S /PasswordFile=C:\\pw.txt /d=C:\\App",
         "module=[] S D=[C:\\App] LOG=[C:\\l.log] PW=[C:\\pw.txt]"},
        {"setup.exe /?", "module=[] ?"},
        {"setup.exe \"/S\"", "module=[] S"},
        // Quoted switches hold blanks; quotes inside an argument count too.
        {"setup.exe \"/D=C:\\Program Files\\Product\" /S", "module=[] S D=[C:\\Program Files\\Product]"},
        {"setup.exe /D=\"C:\\Program Files\\Product\" pkg.dll", "module=[pkg.dll] D=[C:\\Program Files\\Product]"},
        {"setup.exe \"/LOG=C:\\My Logs\\a.log\" \"/PASSWORDFILE=C:\\My Files\\pw.txt\"",
         "module=[] LOG=[C:\\My Logs\\a.log] PW=[C:\\My Files\\pw.txt]"},
        // An unquoted /D= runs on to the end of the line, blanks kept as written ...
        {"setup.exe /S /D=C:\\Program Files\\My  Product", "module=[] S D=[C:\\Program Files\\My  Product]"},
        {"setup.exe /S /D=C:\\Program Files\\Product   ", "module=[] S D=[C:\\Program Files\\Product]"},
        // ... up to the next switch or a quoted argument.
        {"setup.exe /D=C:\\Program Files\\Product /S", "module=[] S D=[C:\\Program Files\\Product]"},
        {"setup.exe /D=C:\\Program Files\\Product /log=C:\\a.log",
         "module=[] D=[C:\\Program Files\\Product] LOG=[C:\\a.log]"},
        {"setup.exe /D=C:\\A B \"pkg.dll\"", "module=[pkg.dll] D=[C:\\A B]"},
        // Empty values are given values.
        {"setup.exe /D= /LOG=", "module=[] D=[] LOG=[]"},
        // A switch given twice counts as given last.
        {"setup.exe /D=C:\\One /S /D=C:\\Two", "module=[] S D=[C:\\Two]"},
        // Only the exact forms are switches: anything else is the module, as it always was.
        {"setup.exe /SILENT", "module=[/SILENT]"},
        {"setup.exe -S", "module=[-S]"},
        {"setup.exe /S /X", "module=[/X] S"},
        {"setup.exe /DIR=C:\\A", "module=[/DIR=C:\\A]"},
        {"setup.exe /D C:\\A", "module=[/D]"},
        {"setup.exe /LOGFILE=x", "module=[/LOGFILE=x]"},
        {"setup.exe /PASSWORD=secret", "module=[/PASSWORD=secret]"},
        // An unclosed quote runs to the end of the line.
        {"setup.exe \"/D=C:\\A B", "module=[] D=[C:\\A B]"},
        {"\"setup.exe", "module=[]"},
    };
    for (const TLineCase& c : cases)
        EXPECT_EQ(Describe(ParseCommandLine(c.line)), c.parsed) << c.line;
}

TEST(SetupCommandLine, TargetFoldersMustBeFullPathsWindowsAccepts)
{
    for (const char* good : {"C:\\", "C:\\Apps", "c:\\Program Files\\Product", "D:\\Apps\\", "\\\\server\\share",
                             "\\\\server\\share\\Apps\\Product", "C:\\Apps\\nul x", "C:\\.hidden"})
        EXPECT_EQ(TargetFolderRefusal(good), "") << good;
    const std::string longest = "C:\\" + std::string(244, 'a');
    EXPECT_EQ(TargetFolderRefusal(longest), "");
    // Characters are counted as the system counts them, not as bytes of UTF-8.
    std::string cyrillic = "C:\\";
    for (int i = 0; i < 244; ++i)
        cyrillic += "\xD0\x96";  // Ж
    EXPECT_EQ(TargetFolderRefusal(cyrillic), "");
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "it is empty"},
        {"Apps", "not a full path"},
        {"Apps\\Product", "not a full path"},
        {"\\Apps", "not a full path"},
        {"C:", "not a full path"},
        {"C:Apps", "not a full path"},
        {"1:\\Apps", "not a full path"},
        {".\\Apps", "not a full path"},
        {"..\\Apps", "not a full path"},
        {"C:/Apps", "holds a \"/\""},
        {"\\\\server", "not a full path"},
        {"\\\\server\\", "not a full path"},
        {"\\\\\\share", "not a full path"},
        {"\\\\.\\C:\\Apps", "device path"},
        {"\\\\?\\C:\\Apps", "device path"},
        {"\\\\ser:ver\\share", "holds a character"},
        {"C:\\Apps\\NUL", "is the device NUL"},
        {"C:\\CON\\Apps", "is the device CON"},
        {"C:\\Apps\\com1.txt", "is the device COM1"},
        {"\\\\server\\share\\lpt1", "is the device LPT1"},
        {"C:\\Apps\\..\\Windows", "\"..\""},
        {"C:\\Apps\\.\\x", "\".\""},
        {"C:\\Apps\\\\x", "empty folder name"},
        {"C:\\Apps.", "ends in a dot or a blank"},
        {"C:\\Apps \\x", "ends in a dot or a blank"},
        {"C:\\A<pps", "holds a character"},
        {"C:\\Apps:stream", "holds a character"},
        {"C:\\Ap\tps", "holds a character"},
        {longest + "a", "longer than 247 characters"},
        {cyrillic + "\xD0\x96", "longer than 247 characters"},
    };
    for (const auto& [folder, reason] : bad) {
        const std::string refusal = TargetFolderRefusal(folder);
        EXPECT_NE(refusal.find(reason), std::string::npos) << folder << ": \"" << refusal << "\"";
    }
}

TEST(SetupCommandLine, ThePasswordFileGivesItsFirstLineOnly)
{
    TTempFolder temp;
    const std::string path = temp.File("pw.txt");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"s3cret", "s3cret"},
        {"s3cret\r\nsecond line", "s3cret"},
        {"s3cret\nsecond", "s3cret"},
        {"with blanks  \r\n", "with blanks  "},
        {"\r\nsecond", ""},
        {"", ""},
        // A first line longer than any password is cut, whatever the size of the file.
        {std::string(100000, 'p'), std::string(256, 'p')},
    };
    for (const auto& [content, expected] : cases) {
        PutFileText(path, content);
        std::string password;
        ASSERT_TRUE(Ok(ReadPasswordFile(path, password)));
        EXPECT_EQ(password, expected) << content.substr(0, 40);
    }
    std::string password;
    TError error;
    ASSERT_TRUE(FailsWith(ReadPasswordFile(temp.File("missing.txt"), password), TErrorKind::Error, error));
    EXPECT_NE(error.Message.find("Cannot read the password file given with /PASSWORDFILE="), std::string::npos)
        << error.Message;
    EXPECT_NE(error.Message.find("missing.txt"), std::string::npos) << error.Message;
}

}  // namespace
