// The download instructions page, byte for byte.
#include <gtest/gtest.h>

#include "components/CompSetupStrings.h"
#include "pure/CompTestSupport.h"

namespace {

// The page as a vendor's users have always received it, cut where the product name and
// the rows go in.
const char* const kHead =
    "<html><head><title>Download shared Zembrin components.</title></head><body bgcolor=\"#FFFFF0\"><p><f"
    "ont color=\"#000080\" size=\"4\"><strong>Download shared components.</strong></font></p><font size=\""
    "2\"><p>Many of components are shared by all Zembrin applications, so once you downloaded and install"
    "ed them, you can tremendously reduce download size for all other products.</p><p>In order to use ";
// Starts directly after the product name and ends with the closed header row, so either component
// rows or kTail can follow with no text between them.
const char* const kMiddle =
    " on your computer, you need to install the listed below component(s).</p><p>Just click the links in "
    "your Internet Browser to start download, save all downloaded files in some folder, then start setup "
    "again and point to this folder when will be prompted.</p></font><table><tr><td bgcolor=\"#800000\"><"
    "font color=\"#FFFFFF\"><strong>Required Component</strong></font></td><td bgcolor=\"#800000\" align="
    "\"center\" width=\"100\"><font color=\"#FFFFFF\"><strong> Size </strong></font></td><td bgcolor=\"#8"
    "00000\"><font color=\"#FFFFFF\"><strong>Web Location</strong></font></td></tr>";
const char* const kTail =
    "</table><p>&nbsp;</p><p><font size=\"2\"><em><strong>Thank you for using Zembrin products.</strong><"
    "/em></font></p></body></html>";
// The rows of the two missing components of the test.
const char* const kRows =
    "<tr><td  bgcolor=\"#FFF0CA\" ><font size=\"2\">Grid &amp; Co</font></td><td  bgcolor=\"#FFF0CA\" ali"
    "gn=\"center\" width=\"100\"><font size=\"2\">None</font></td><td  bgcolor=\"#FFF0CA\" ><a href=\"htt"
    "p://example.com/grid.stg?x=1&y=2\"><font size=\"2\">http://example.com/grid.stg?x=1&y=2</font></td><"
    "/tr><tr><td  bgcolor=\"#FFF0CA\" ><font size=\"2\">Lang <de></font></td><td  bgcolor=\"#FFF0CA\" ali"
    "gn=\"center\" width=\"100\"><font size=\"2\">1.5M</font></td><td  bgcolor=\"#FFF0CA\" ><a href=\"\">"
    "<font size=\"2\"></font></td></tr>";

// Flags two of three loaded components as missing and compares the whole page with the constants
// joined by hand, so a changed space, attribute or row order fails the test.
TEST(CompInstructionsPage, ListsTheMissingComponentsInOrderAndNothingElse)
{
    // The same spellings come back in kRows: "Grid &amp; Co" is not escaped a second time and
    // "Lang <de>" is not escaped at all.
    TStringList names;
    names.SetText("Grid &amp; Co\r\nPresent\r\nLang <de>\r\n");
    TComponentList components;
    ASSERT_TRUE(LoadComponentList(
        "[Grid &amp; Co]\r\nWebAddress=http://example.com/grid.stg?x=1&y=2\r\nWebSize=0\r\n"
        "[Present]\r\nWebAddress=http://example.com/p.stg\r\nWebSize=100\r\n"
        "[Lang <de>]\r\nWebSize=1572864\r\n",
        names, Unchanged, components));
    // Must stop the test on a wrong count, because the next lines index the list directly.
    ASSERT_EQ(components.size(), 3u);
    // Index 1, "Present", stays unflagged, so neither its name nor its address may turn up in the
    // page.
    components[0]->SetupNeeded = true;
    components[2]->SetupNeeded = true;
    // Replaces the real size formatting: 0 bytes gives "None" and any other size gives "1.5M",
    // which fits the 1572864 bytes (1.5 * 1024 * 1024) of the third component.
    const auto sizeText = [](int32_t bytes) { return bytes == 0 ? std::string("None") : std::string("1.5M"); };
    // A product name with an ampersand, brackets and a placeholder of the page goes in as it is.
    const std::string product = "A&B <Pro> %LIST%";
    // The rows are expected twice: once where the product name holds %LIST%, and once in the table
    // after kMiddle.
    const std::string expected = std::string(kHead) + "A&B <Pro> " + kRows + kMiddle + kRows + kTail + "\r\n";
    EXPECT_EQ(InstructionsPageText(product, components, sizeText), expected);
}

TEST(CompInstructionsPage, WithoutMissingComponentsTheTableHasOnlyItsHeader)
{
    // With no components there is no size to format, so a null size function is passed.
    TComponentList none;
    EXPECT_EQ(InstructionsPageText("P", none, nullptr), std::string(kHead) + "P" + kMiddle + kTail + "\r\n");
}

}  // namespace
