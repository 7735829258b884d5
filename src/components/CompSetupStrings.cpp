/*
 * Holds the wording of the component setup, finds the text for an internet error code and builds
 * the HTML page with download instructions. Texts with placeholders are filled in elsewhere, so
 * the number, type and order of their placeholders must stay in step with the arguments passed.
 * The page is made from the components' SetupNeeded flags, which have to be settled by NeedsSetup
 * beforehand.
 */
#include "components/CompSetupStrings.h"

#include "install/qxUtils.h"
#include "rtl/Text.h"

const char* const kNeedComponentsPrompt =
    "Zembrin Internet Setup detected that in order to use %s on your computer, you need to install additional "
    "system components.\\n\\nHow do you want to proceed?";
const char* const kCouldNotFindFile = "Could not find file \"%s\"";
// Two kinds of line break meet in this text: the escaped one stays two characters until it is
// converted, while the others are real line ends already. An edit has to keep each kind as it is.
const char* const kComponentCorrupted =
    "The component \"%s\" in \\n\"%s\" is corrupted. Please try to download it again.\r\n\r\nIf problem persists, "
    "please contact Zembrin support service.";
const char* const kSelectComponentFolder = "Please select folder containing required components...";
const char* const kInstructionsQuestion =
    "Setup will create on your Windows Desktop \\nthe HTML file \"%s\"\\nwith download instructions.\\n\\nDo you "
    "wish to proceed?";
const char* const kInstructionsFileName = "Download Components.htm";
const char* const kDownloadListText =
    "To download required component(s) from the Internet, please click the Download button. To abort setup, click "
    "the Abort button.\\n\\nNOTE: In case of failure you can repeat setup at any time and download component(s) "
    "either manually or automatically.";
const char* const kDownloadStatusText = "The total size is %s. Download time for 28.8 BPS modem is %s";
const char* const kDownloadPreparingText =
    "Zembrin Internet Setup now is preparing to download the required component(s). Please wait...\r\n\r\nTo "
    "terminate the setup at any time, click the Abort button. You can continue the interrupted downloading later.";
const char* const kAbortQuestion =
    "This will terminate the setup. You can continue it later.\r\n\r\nAre you sure you want to exit setup?";
const char* const kTerminatingText = "Terminating. Please wait...";
const char* const kPreparingUpper = "Preparing to download component(s)";
const char* const kConnectingLower = "Connecting to the Internet...";
const char* const kDownloadingCaption = "Downloading %s ...";
// The doubled percent sign prints one literal "%", and the number follows it.
const char* const kDownloadProgress = "%%%d Done (%s)";
const char* const kInternetAgent = "Zembrin Internet Setup";
const char* const kNoWinInet = "Failed to load Windows Internet subsystem (wininet.dll)";

namespace {

// The documented codes a download can meet that Wine's wininet.dll has no text for (it has
// them for 12002, 12005, 12007, 12029, 12030, 12037 and 12038; Windows' for all).
// One string for the whole table (no pointer per entry): each entry is a byte, the code less
// 12000, then its text with the terminating zero; a zero byte ends the table.
const char kInternetErrorTexts[] =
    "\x1F" "The connection was reset\0"
    "\x2C" "A client certificate is needed\0"
    "\x2D" "The certificate's authority is not trusted\0"
    "\x37" "The certificate has errors\0"
    "\x39" "The revocation check failed\0"
    "\x98" "The response is not valid HTTP\0"
    "\x9D" "The secure channel failed\0"
    "\xA9" "The certificate is invalid\0"
    "\xAA" "The certificate is revoked\0"
    "\xAF" "The response could not be decoded\0";

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const char* InternetErrorText(uint32_t code)
{
    // Codes are stored as one byte less 12000, which reaches up to 12255. 12000 itself is excluded
    // because its byte would be 0, the end mark, and the lower bound also keeps the unsigned
    // subtraction below from wrapping.
    if (code <= 12000 || code > 12255)
        return nullptr;
    // An entry takes its code byte, its text and a terminating zero, so a text of 5 characters
    // makes a step of 7. After the zero written at the end of the last entry comes the string
    // literal's own, and that one ends the loop. The cast to unsigned char is needed because char
    // may be signed, and bytes above 0x7F would then compare as negative numbers.
    for (const char* entry = kInternetErrorTexts; *entry; entry += 2 + std::char_traits<char>::length(entry + 1))
        if (static_cast<unsigned char>(*entry) == code - 12000)
            return entry + 1;
    return nullptr;
}

namespace {

// The marks %PRODUCT% and %LIST% are replaced as plain text and the page never goes through
// Format, so a percent sign in it needs no doubling.
const char* const kPageTemplate =
    "<html><head><title>Download shared Zembrin components.</title></head><body bgcolor=\"#FFFFF0\"><p><font "
    "color=\"#000080\" size=\"4\"><strong>Download shared components.</strong></font></p><font size=\"2\"><p>Many of "
    "components are shared by all Zembrin applications, so once you downloaded and installed them, you can "
    "tremendously reduce download size for all other products.</p><p>In order to use %PRODUCT% on your computer, you "
    "need to install the listed below component(s).</p><p>Just click the links in your Internet Browser to start "
    "download, save all downloaded files in some folder, then start setup again and point to this folder when will "
    "be prompted.</p></font><table><tr><td bgcolor=\"#800000\"><font color=\"#FFFFFF\"><strong>Required "
    "Component</strong></font></td><td bgcolor=\"#800000\" align=\"center\" width=\"100\"><font "
    "color=\"#FFFFFF\"><strong> Size </strong></font></td><td bgcolor=\"#800000\"><font "
    "color=\"#FFFFFF\"><strong>Web Location</strong></font></td></tr>%LIST%</table><p>&nbsp;</p><p><font "
    "size=\"2\"><em><strong>Thank you for using Zembrin products.</strong></em></font></p></body></html>";

// This one does go through Format, so a literal percent sign would have to be doubled here. The
// last two placeholders both take the address, first as the link's target and then as its visible
// text.
const char* const kRowTemplate =
    "<tr><td  bgcolor=\"#FFF0CA\" ><font size=\"2\">%s</font></td><td  bgcolor=\"#FFF0CA\" align=\"center\" "
    "width=\"100\"><font size=\"2\">%s</font></td><td  bgcolor=\"#FFF0CA\" ><a href=\"%s\"><font "
    "size=\"2\">%s</font></td></tr>";

}  // namespace

std::string InstructionsPageText(const std::string& productName, const TComponentList& components,
                                 const std::function<std::string(int32_t)>& sizeText)
{
    std::string rows;
    // A component that has not been asked yet still has SetupNeeded false and gets no row.
    // AnyNeedsSetup alone does not settle all the flags, as it stops at the first component that
    // needs setup. With no flag set the table keeps only its heading.
    for (const auto& component : components)
        if (component->SetupNeeded)
            rows += Format(kRowTemplate, component->Name.c_str(), sizeText(component->WebSize).c_str(),
                           component->WebAddress.c_str(), component->WebAddress.c_str());
    // The product's name goes in first, so a "%LIST%" inside it is replaced too, exactly as
    // the two passes over the whole page do; the rows themselves are never searched again.
    const std::string page = ReplaceAll(kPageTemplate, "%PRODUCT%", productName);
    return ReplaceAll(page, "%LIST%", rows) + "\r\n";
}
