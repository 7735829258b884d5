// The causes the download gives for WinInet's error codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "components/win/CompWinetLib.h"
#include "rtl/win/OSError.h"

namespace {

// Wine's wininet.dll has texts for a few of its codes only: for the rest the program's own
// say what the code means; where the library has one, its text comes first. Either way the
// words below.
TEST(WinetErrorCause, TheCodesADownloadMeetsSayWhatTheyMean)
{
    const TWinetLib library;
    ASSERT_TRUE(library.Loaded);
    const struct {
        DWORD code;
        const char* word;
    } cases[] = {
        {12002, "timed out"}, {12005, "url"},         {12007, "resolved"},    {12029, "connect"},
        {12030, "connection"},{12031, "reset"},       {12037, "certificate"}, {12038, "certificate"},
        {12045, "certificate"}, {12055, "certificate"}, {12057, "revocation"}, {12152, "response"},
        {12157, "secure channel"}, {12169, "certificate"}, {12170, "revoked"}, {12175, "decod"},
        {12044, "client certificate"},
    };
    for (const auto& c : cases) {
        const std::string cause = library.ErrorCause(c.code);
        SCOPED_TRACE(cause);
        std::printf("[ figure ] %s\n", cause.c_str());
        EXPECT_EQ(cause.compare(0, 7, std::to_string(c.code) + ": "), 0);
        EXPECT_EQ(cause.find("System error"), std::string::npos);
        std::string lower = cause;
        for (char& ch : lower)
            ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower.find(c.word), std::string::npos);
        EXPECT_EQ(cause.back(), '.');
    }
    // A code that is not the library's keeps the system's text.
    EXPECT_EQ(library.ErrorCause(ERROR_FILE_NOT_FOUND), OSErrorCause(ERROR_FILE_NOT_FOUND));
}

}  // namespace
