// A running copy of setup.exe holding a package, for the tests that play its user.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Embed.h"
#include "PackageWriter.h"
#include "Robot.h"
#include "rtl/win/Handles.h"
#include "support/TestSupport.h"
#include "support/WinTestSupport.h"
#include "ybDialogIDs.h"

// A running copy of setup.exe holding a package.
class TSetupProcess {
public:
    // extra: more resources of the package module besides YB_STORAGE.
    TSetupProcess(const TTempFolder& folder, TPackageContent& content, std::vector<TRcData> extra = {})
    {
        path_ = folder.File("ybdialogs-setup.exe");
        CopyFileA(SetupProgramPath().c_str(), path_.c_str(), FALSE);
        extra.push_back({"YB_STORAGE", BuildPackage(content)});
        AddResources(path_, extra);
        Start("\"" + path_ + "\"");
    }
    // A setup program that is ready, started with its command line.
    explicit TSetupProcess(const std::string& commandLine) { Start(commandLine); }
    ~TSetupProcess()
    {
        if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.Get(), 99);
    }

    // The next visible window of the program with this caption.
    HWND Window(const std::string& caption, HWND except = nullptr) const
    {
        TWindowQuery query;
        query.ProcessId = id_;
        query.Caption = caption;
        query.Except = except;
        return robot.WaitForWindow(query);
    }
    // Reads the closing message, confirms it and returns its text.
    std::string ClosingMessage() const
    {
        HWND notify = Window("Information");
        const std::string text = robot.ControlText(notify, IDC_DLG_TEXT);
        robot.PressKey(notify, VK_RETURN);
        return text;
    }
    // Checks the question about an earlier installed product and answers it with button
    // (IDYES or IDNO).
    void AnswerEarlierVersion(const std::string& caption, const std::string& product, int button) const
    {
        HWND question = Window(caption);
        const std::string expected =
            "Do you want setup to remove existing " + product + " from your system before continue? (recommended)";
        robot.ExpectControlText(question, IDC_DLG_TEXT, expected);
        robot.Click(question, button);
    }
    int ExitCode() const
    {
        if (WaitForSingleObject(process_.Get(), RobotDeadlineMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.Get(), &code);
        return static_cast<int>(code);
    }

    TRobot robot;

private:
    void Start(const std::string& commandLine)
    {
        const TStartedProgram program = StartProgram(commandLine);
        process_.Reset(program.Process);
        id_ = program.ProcessId;
    }

    std::string path_;
    TKernelHandle process_;
    DWORD id_ = 0;
};
