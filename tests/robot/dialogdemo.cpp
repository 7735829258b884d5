// Shows one setup dialog with demonstration texts, for the robot and for screenshots:
//   dialogdemo password|progress|notify|license|confirm|folder|choice|download
// The exit code is the dialog's result: 1 for true, 0 for false, 2 for an unknown name; for
// the component choice the option taken (0 for Cancel, 1 to 3).
// The password is "secret". The progress dialog advances to 40 % and holds its last step
// there until the event named DemoStepEvent is set (the robot's "signal" verb); it then
// ends as the user chose: cancelled (0) or completed (1). So a script can press Cancel as
// often as it likes while the dialog is certainly still open. The download list shows two
// missing components; its first button switches to the progress view of a transfer, its
// second ends it.
#include <windows.h>

#include <string>

#include "components/win/CompSetup.h"
#include "components/win/dAskDownload.h"
#include "dialogs/win/ybDialogs.h"
#include "dialogs/win/ybDialogsSL.h"
#include "dialogs/win/ybFolderDlg.h"
#include "rtl/win/Handles.h"
#include "rtl/win/MessagePump.h"
#include "DemoEvent.h"

namespace {

const char* const LicenseText =
    "DEMO PRODUCT LICENSE AGREEMENT\r\n\r\n"
    "1. You may install and use one copy of the product on one computer.\r\n"
    "2. You may not rent, lease or lend the product.\r\n"
    "3. The product is provided \"as is\", without warranty of any kind.\r\n";

// Keeps the dialog alive for a while, the way the extraction does between its files.
void PumpFor(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
}

// Pumps messages until the event is set.
void PumpUntilSet(HANDLE event)
{
    while (MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        PumpMessages();
}

TStatus DemoExtraction(TProgressDlg& dialog)
{
    for (int position = 10; position <= 40; position += 10) {
        PumpFor(100);
        if (!dialog.SetPosition(position)) {
            dialog.CloseProgress(false);
            return TStatus::Success();
        }
    }
    const TKernelHandle stepDone(CreateEventA(nullptr, TRUE, FALSE, DemoStepEvent));
    if (!stepDone)
        return Raise("cannot create the demo's step event");
    PumpUntilSet(stepDone.Get());
    dialog.CloseProgress(dialog.SetPosition(100));
    return TStatus::Success();
}

// The exit code of a demo that failed; 2 is an unknown demo.
constexpr int kDemoFailed = 3;

// The download list of two components that this machine lacks, as the setup shows it.
TStatus ShowDownloadList(INT_PTR& result)
{
    TRunContext run;
    TCompSetupManager manager(run);
    TStringList names;
    names.Add("Grid Control");
    names.Add("Language Pack");
    YB_TRY(manager.LoadComponents("[Grid Control]\r\nWebAddress=http://example.com/components/grid.stg\r\n"
                                  "WebSize=1250000\r\nFileCount=1\r\nFile1=C:\\nowhere\\grid.ocx\r\n"
                                  "[Language Pack]\r\nWebAddress=http://example.com/get.php?id=7\r\nWebSize=73400\r\n"
                                  "FileCount=1\r\nFile1=C:\\nowhere\\lang.dat\r\n",
                                  names));
    TLVDialogInfoQX info;
    YB_TRY(manager.Download().InitializeDialogInfo(info));
    info.OnAccept = [](TLVDialogInfoQX& dialog) {
        dialog.State = 2;
        ShowProgressView(dialog);
        UpdateProgress(dialog, "Downloading Grid Control ...", "%45 Done (549K)", 45);
        return TStatus::Success();
    };
    info.OnCancel = [](TLVDialogInfoQX& dialog) {
        EndListViewDlg(dialog, 7);
        return TStatus::Success();
    };
    return ListViewDlgExecute(info, result);
}

int ShowDemo(const std::string& name)
{
    if (name == "password")
        return RunPasswordDlg("Demo Product Setup", "Please enter the password to decrypt the files:",
                              "Wrong password. Please try again.", "OK", "Cancel", [](const std::string& text) {
                                  if (text == "secret")
                                      return true;
                                  MessageBeep(MB_ICONHAND);
                                  return false;
                              });
    if (name == "progress") {
        TProgressDlg dialog(nullptr, "Demo Product Setup", "Copying the files of Demo Product to your computer...",
                            "Cancel", DemoExtraction);
        const TStatus shown = dialog.ShowModal();
        return shown.Failed() ? kDemoFailed : static_cast<bool>(shown);
    }
    if (name == "notify")
        return ShowMessageDlg("Information", "Setup completed.", "OK");
    if (name == "license")
        return RunLicenseDlg(LicenseText);
    if (name == "confirm")
        return RunConfirmDlg("Welcome",
                             "This will install Demo Product on your computer.\r\nDo you want to continue?", "Yes",
                             "No");
    if (name == "folder") {
        std::string folder = "C:\\Program Files\\Demo Product";
        return BrowseForFolder(nullptr, "Select Folder", "Please choose the folder for Demo Product:", "OK",
                               "Cancel", folder);
    }
    if (name == "choice") {
        TDownloadChoice choice = dcCancelled;
        if (!AskDownload("Zembrin Internet Setup detected that in order to use Demo Product on your computer, you "
                         "need to install additional system components.\\n\\nHow do you want to proceed?",
                         choice))
            return kDemoFailed;
        return choice;
    }
    if (name == "download") {
        INT_PTR result = 0;
        return ShowDownloadList(result) ? static_cast<int>(result) : kDemoFailed;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return ShowDemo(argv[1]);
}
