// Helpers for the tests that run on Windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Robot.h"
#include "rtl/win/Registry.h"
#include "rtl/win/Thread.h"

// The folder of the test program, where the helper programs are built.
std::string TestProgramFolder();

// Waits up to timeoutMs for a top-level window of this process with the caption.
HWND WaitForOwnWindow(const std::string& caption, DWORD timeoutMs = RobotDeadlineMs);
// The text of a window.
std::string WindowText(HWND window);
// The texts of all child windows, joined by line breaks.
std::string ChildTexts(HWND window);

// Runs action on a thread of its own and joins it on destruction, so that a dialog
// on the test's thread can be answered.
using TUserThread = TFunctionThread;

#include <cstdint>
#include <vector>

// A file of the project's sources as Wine sees it (Z: is the Unix root).
std::string SourceFile(const std::string& relative);

// setup.exe of the same build: the test program lives in <build>\tests.
std::string SetupProgramPath();
// The tree's other Windows build folder (win32 beside win64 and the other way round); empty
// when the build folder has neither name.
std::string OtherBuildFolder();

// Removes the folder with everything in it, read-only files too; nothing when it is missing.
void RemoveTree(const std::string& folder);

// qxUninst.exe of the same build, beside setup.exe.
std::string UninstallerProgramPath();
// The storage file that delivers it, made by the build beside it.
std::string UninstallerStoragePath();
// Copies that storage file into the folder of program, where the examples look for it.
void PutUninstallerStorageBeside(const std::string& program);

// A string of the file's version information ("OriginalFilename", ...); empty when absent.
std::string VersionString(const std::string& path, const std::string& name);

// True when the module file has the program's four icons.
bool HasProgramIcons(const std::string& path);

// Writes package as the RCDATA resource YB_STORAGE of the module file at path.
void EmbedPackage(const std::string& path, const std::vector<uint8_t>& package);

// The system's list of files to rename at the next start (PendingFileRenameOperations),
// removed so that no test leaves one behind; empty when there is none.
std::string TakePendingRenames();
// How the list holds the replacement of target by source.
std::string PendingRename(const std::string& source, const std::string& target);

// Runs a program with the command-line arguments; its exit code, or -1 when it did not
// start or end within timeoutMs.
int RunAndWait(const std::string& program, const std::string& arguments, DWORD timeoutMs = 60000);

// A value of the registry's current key, for a check; a value that cannot be read fails the
// test (and reads as empty or 0).
std::string StringValue(const TRegistry& registry, const std::string& name);
int32_t IntegerValue(const TRegistry& registry, const std::string& name);

// Whether the file or folder named by the UTF-8 path is there: asked of the system directly,
// in UTF-16, so that a program and a test that agreed on a mangled name fail.
bool OnDisk(const std::string& path);

// Sets an environment variable of this process (and so of the programs it starts) to a UTF-8
// value for a scope.
class TEnvironment {
public:
    TEnvironment(const std::string& name, const std::string& value);
    ~TEnvironment();
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    std::string name_;
};
