// The command lines the uninstall registration stores, and the ones a user may type.
#include <gtest/gtest.h>

#include "install/qxUninstInt.h"
#include "run/RunContext.h"
#include "uninst/qxUninstCmdLine.h"
#include "uninst/qxUninstTexts.h"

namespace {

TEST(UninstCmdLine, TheRegisteredCommandsAreUnderstood)
{
    const std::string program = "C:\\Program Files\\Common Files\\Orvelt\\qxUninst.exe";
    const std::string info = "C:\\users\\me\\Temp\\Full Demo\\Full Demo.del";
    TUninstSwitches switches = ParseUninstCommandLine(SilentUninstallCommandText(program, info));
    EXPECT_TRUE(switches.Silent);
    EXPECT_EQ(switches.InfoPath, info);
    EXPECT_EQ(switches.Error, "");
    switches = ParseUninstCommandLine(UninstallCommandText(program, "C:\\App\\App.del"));
    EXPECT_FALSE(switches.Silent);
    EXPECT_EQ(switches.InfoPath, "C:\\App\\App.del");
    EXPECT_EQ(switches.Error, "");
}

TEST(UninstCmdLine, LinesWithoutExactlyOneFileAreRefused)
{
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"qxUninst.exe", "No uninstall information file is named"},
        {"qxUninst.exe /SILENT", "No uninstall information file is named"},
        {"qxUninst.exe \"\"", "No uninstall information file is named"},
        {"qxUninst.exe a.del b.del", "More than one file is named"},
        {"qxUninst.exe /quiet a.del", "Unknown switch \"/quiet\""},
        {"qxUninst.exe /silent=yes a.del", "Unknown switch \"/silent=yes\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUninstCommandLine(c.line).Error, c.error) << c.line;
    EXPECT_EQ(ParseUninstCommandLine("\"C:\\x y\\qxUninst.exe\" /Silent \"C:\\My App\\a.del\"").InfoPath,
              "C:\\My App\\a.del");
}

// The names of the log, and what counts as a log that a run may replace: one as the programs
// write them, in the code page or in UTF-8 after its mark.
TEST(UninstLogNames, ALogTakesANumberedNameBesideAFileThatIsNoLog)
{
    EXPECT_EQ(UninstLogPath("C:\\My App\\My App.del"), "C:\\My App\\My App.log");
    EXPECT_EQ(NumberedLogPath("C:\\My App\\My App.log", 2), "C:\\My App\\My App (2).log");
    EXPECT_EQ(NumberedLogPath("C:\\v1.2\\qxUninst.log", 10), "C:\\v1.2\\qxUninst (10).log");
    TRunLog log;
    log.AppendLogEntry(0, "Uninstall Message", "Uninstall completed.");
    EXPECT_TRUE(TRunLog::StartsAsLog(log.Text().substr(0, 20)));
    EXPECT_TRUE(TRunLog::StartsAsLog("\xEF\xBB\xBF" "Created on 1.1.2026"));
    for (const char* other : {"", "Created", "created on 1.1.2026", "[boot loader]", "\xEF\xBB\xBF" "data", " Created on"})
        EXPECT_FALSE(TRunLog::StartsAsLog(other)) << other;
}

// The closing message of a run that kept the registration says so before the list, which a
// screenful may cut.
TEST(UninstTexts, TheClosingMessageSaysFirstThatTheProductStaysRegistered)
{
    const std::vector<std::string> problems(20, "Cannot remove the folder \"C:\\App\\data\" (32: in use.)");
    const std::string kept = ClosingText("App", problems, {}, false);
    EXPECT_EQ(kept.rfind("App was not removed whole: it stays registered, so that the uninstall can be run again", 0), 0u)
        << kept;
    EXPECT_NE(kept.find("... and 5 more."), std::string::npos) << kept;
    EXPECT_EQ(ClosingText("App", problems, {}).rfind("App was removed, but some items could not be removed:", 0), 0u);
    EXPECT_EQ(ClosingText("App", {}, {}), "App was removed.");
}

}  // namespace
