// What an uninstall run removes, in order (files, folders children first, registry entries,
// the registration, the information file and the folders that held it, the command after), and what it refuses to touch. The information file
// may be damaged or written by someone else: only what a setup could have recorded for one
// product is planned; everything else becomes a refusal with its cause.
#pragma once

#include <string>
#include <vector>

#include "uninst/qxUninstInfo.h"

enum class TRegRoot { LocalMachine, ClassesRoot, CurrentUser };

enum class TUninstAction {
    RemoveFile,      // Path
    RemoveFolder,    // Path, only when empty
    RemoveKey,       // Root\Key with its subkeys
    RemoveValue,     // the value ValueName of Root\Key
    RemoveInfoFile,  // Path: the information file itself
    RunAfter,        // Path with the parameters ValueName
};

struct TUninstStep {
    TUninstAction Action;
    std::string Path;
    TRegRoot Root = TRegRoot::LocalMachine;
    std::string Key;
    std::string ValueName;

    static TUninstStep OnPath(TUninstAction action, std::string path, std::string parameters = std::string());
    static TUninstStep OnRegistry(TUninstAction action, TRegRoot root, std::string key,
                                  std::string valueName = std::string());
    bool operator==(const TUninstStep& other) const;
};

// The machine's folders that no product owns.
struct TSystemFolders {
    std::vector<std::string> Windows;   // removed from nothing at or below them
    std::vector<std::string> Shared;    // the program files and common files roots: never removed themselves
    std::string Uninstaller;            // the running uninstaller: it stays for the other products
};

struct TUninstPlan {
    std::vector<TUninstStep> Steps;
    std::vector<std::string> Refusals;  // what is not removed, and why
    // The folders the product's setup made, in their plain form: the only places below which
    // the removal may descend, and never through a link.
    std::vector<std::string> RecordedFolders;
    // The steps from this one on finish the uninstall (the registration and the icon entry,
    // the information file and the folders that hold it, the command after): they are done
    // only once the rest of the product is gone, so that a run that could not remove all of
    // it leaves what a second run needs.
    size_t FinishingStep = 0;
};

TUninstPlan PlanUninstall(const TUninstInfo& info, const std::string& infoPath, const TSystemFolders& folders);

// The name of a root as the information file writes it.
const char* RegRootName(TRegRoot root);
// The text a log shows for a step: the path, or root\key, or root\key value "name".
std::string StepTarget(const TUninstStep& step);
