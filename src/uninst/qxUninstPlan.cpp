#include "uninst/qxUninstPlan.h"

#include <algorithm>
#include <utility>

#include "install/qxUtils.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"

TUninstStep TUninstStep::OnPath(TUninstAction action, std::string path, std::string parameters)
{
    TUninstStep step;
    step.Action = action;
    step.Path = std::move(path);
    step.ValueName = std::move(parameters);
    return step;
}

TUninstStep TUninstStep::OnRegistry(TUninstAction action, TRegRoot root, std::string key, std::string valueName)
{
    TUninstStep step;
    step.Action = action;
    step.Root = root;
    step.Key = std::move(key);
    step.ValueName = std::move(valueName);
    return step;
}

bool TUninstStep::operator==(const TUninstStep& other) const
{
    return Action == other.Action && Path == other.Path && Root == other.Root && Key == other.Key &&
           ValueName == other.ValueName;
}

const char* RegRootName(TRegRoot root)
{
    switch (root) {
    case TRegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case TRegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case TRegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    }
    return "";
}

std::string StepTarget(const TUninstStep& step)
{
    switch (step.Action) {
    case TUninstAction::RemoveKey: return std::string(RegRootName(step.Root)) + "\\" + step.Key;
    case TUninstAction::RemoveValue:
        return std::string(RegRootName(step.Root)) + "\\" + step.Key + " value \"" + step.ValueName + "\"";
    default: return step.Path;
    }
}

namespace {

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

size_t FolderDepth(const std::string& path)
{
    return static_cast<size_t>(std::count_if(path.begin(), path.end(), [](char c) { return c == '\\' || c == '/'; }));
}

// Checks one name of a path; returns the cause of a refusal, empty when the name is sound.
std::string NameRefusal(const std::string& name)
{
    if (name.empty())
        return "it holds an empty name (two backslashes)";
    if (name == "." || name == "..")
        return "it climbs with \"..\" or names \".\"";
    // The system drops trailing dots and blanks: the name would mean another file.
    if (name.back() == '.' || name.back() == ' ')
        return "a name ends in a dot or a blank";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("\"*?<>|:").find(c) != std::string::npos)
            return "it holds a character that a file name cannot have";
    }
    return std::string();
}

// The path in its plain form (slashes become backslashes, one trailing backslash dropped),
// or the cause of a refusal in cause.
std::string CheckedPath(const std::string& raw, const TSystemFolders& folders, std::string& cause)
{
    std::string path = ReplaceAll(raw, "/", "\\");
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    std::vector<std::string> names;
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        if (path.size() <= 3) {
            cause = "it is a drive root";
            return std::string();
        }
        if (path[2] != '\\') {
            cause = "it is not a full path";
            return std::string();
        }
        names = SplitAt(path.substr(3), '\\');
    } else if (path.compare(0, 2, "\\\\") == 0) {
        names = SplitAt(path.substr(2), '\\');
    } else {
        cause = "it is not a full path";
        return std::string();
    }
    for (const std::string& name : names) {
        cause = NameRefusal(name);
        if (!cause.empty())
            return std::string();
    }
    if (path[0] == '\\' && names.size() <= 2) {
        cause = "it is the root of a network share";
        return std::string();
    }
    for (const std::string& folder : folders.Windows)
        if (IsAtOrBelow(path, folder)) {
            cause = "it lies in the Windows folder";
            return std::string();
        }
    for (const std::string& folder : folders.Shared)
        if (!folder.empty() && SameText(path, StripTrailingBackslash(folder))) {
            cause = "it is a folder that every program shares";
            return std::string();
        }
    if (!folders.Uninstaller.empty() && SameText(path, folders.Uninstaller)) {
        cause = "it is the uninstaller, which stays for the maker's other products";
        return std::string();
    }
    return path;
}

bool ParseRoot(const std::string& name, TRegRoot& root)
{
    for (const TRegRoot candidate : {TRegRoot::LocalMachine, TRegRoot::ClassesRoot, TRegRoot::CurrentUser})
        if (SameText(name, RegRootName(candidate))) {
            root = candidate;
            return true;
        }
    return false;
}

// key is the uninstall registration key, the icons key, or one of their parents: keys that
// hold the entries of every product.
bool HoldsOtherProducts(const std::string& key)
{
    for (const std::string& shared : {StripTrailingBackslash(kUninstallKeyPrefix), std::string(kUninstallIconsKey)})
        if (IsAtOrBelow(shared, key))
            return true;
    return false;
}

// The keys of the system and of every program, judged by their names below the root; an
// empty text when the key (whole: with its subkeys; else one of its values) may go.
std::string ProtectedKeyCause(TRegRoot root, std::vector<std::string> names, bool whole)
{
    // The classes root is a view of Software\Classes; the 32-bit view of Software mirrors it.
    if (root == TRegRoot::ClassesRoot)
        names.insert(names.begin(), {"Software", "Classes"});
    if (names.size() >= 2 && SameText(names[0], "Software") && SameText(names[1], "Wow6432Node")) {
        if (names.size() == 2)
            return whole ? "it is a key that every program shares" : std::string();
        names.erase(names.begin() + 1);
    }
    if (SameText(names[0], "Software")) {
        if (names.size() == 1 || (SameText(names[1], "Classes") && names.size() == 2))
            return whole ? "it is a key that every program shares" : std::string();
        if (SameText(names[1], "Microsoft") || SameText(names[1], "Policies"))
            return "it belongs to the system (Software\\" + names[1] + " and everything below it)";
        if (SameText(names[1], "Classes") && names.size() == 3 && whole)
            return "it is a class registration that other programs share";
        return std::string();
    }
    if (SameText(names[0], "System"))
        return "it belongs to the system (System and everything below it)";
    if (SameText(names[0], "Control Panel") || SameText(names[0], "Environment"))
        return "it belongs to the user's settings of the system (" + names[0] + " and everything below it)";
    // The keys right below a root are the system's: no setup makes one.
    if (names.size() == 1 && whole)
        return root == TRegRoot::LocalMachine ? "it is a hive of the system" : "it is a key of the system";
    return std::string();
}

// Splits root\key and checks it; whole names whether the whole key is to go.
bool CheckedKey(const std::string& text, bool whole, TRegRoot& root, std::string& key, std::string& cause)
{
    const size_t slash = text.find('\\');
    if (!ParseRoot(text.substr(0, slash), root)) {
        cause = "it does not start with HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT or HKEY_CURRENT_USER";
        return false;
    }
    key = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    if (key.empty()) {
        cause = "it is a registry root";
        return false;
    }
    const std::vector<std::string> names = SplitAt(key, '\\');
    for (const std::string& name : names)
        if (name.empty()) {
            cause = "it holds an empty key name (two backslashes)";
            return false;
        }
    cause = ProtectedKeyCause(root, names, whole);
    if (!cause.empty())
        return false;
    if (whole && root == TRegRoot::LocalMachine && HoldsOtherProducts(key)) {
        cause = "it holds the registrations of other products";
        return false;
    }
    return true;
}

class TPlanner {
public:
    TPlanner(TUninstPlan& plan, const TSystemFolders& folders) : plan_(plan), folders_(folders) {}

    void File(const std::string& raw, TUninstAction action)
    {
        std::string cause;
        const std::string path = CheckedPath(raw, folders_, cause);
        if (path.empty())
            Refuse(raw, cause);
        else
            plan_.Steps.push_back(TUninstStep::OnPath(action, path));
    }

    void RegistryEntry(const TIniEntry& entry)
    {
        const bool whole = entry.second == "*";
        TRegRoot root;
        std::string key, cause;
        if (!CheckedKey(entry.first, whole, root, key, cause)) {
            Refuse(entry.first, cause);
            return;
        }
        plan_.Steps.push_back(whole ? TUninstStep::OnRegistry(TUninstAction::RemoveKey, root, key)
                                    : TUninstStep::OnRegistry(TUninstAction::RemoveValue, root, key, entry.second));
    }

    // Only this product's own registration: another product's is no business of this file.
    void Registration(const TIniEntry& entry, const std::string& programName)
    {
        const std::string prefix = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKeyPrefix;
        const std::string name = entry.first.size() > prefix.size() ? entry.first.substr(prefix.size()) : std::string();
        if (!SameText(entry.first.substr(0, prefix.size()), prefix) || name.empty() ||
            name.find('\\') != std::string::npos || entry.second != "*") {
            Refuse(entry.first + "=" + entry.second, "it is not the registration of one product");
            return;
        }
        if (!SameText(name, programName)) {
            Refuse(entry.first, "it is the registration of another product than \"" + programName + "\"");
            return;
        }
        plan_.Steps.push_back(
            TUninstStep::OnRegistry(TUninstAction::RemoveKey, TRegRoot::LocalMachine, kUninstallKeyPrefix + name));
    }

    void Refuse(const std::string& what, const std::string& cause)
    {
        plan_.Refusals.push_back("\"" + what + "\" is not removed: " + cause);
    }

private:
    TUninstPlan& plan_;
    const TSystemFolders& folders_;
};

}  // namespace

TUninstPlan PlanUninstall(const TUninstInfo& info, const std::string& infoPath, const TSystemFolders& folders)
{
    TUninstPlan plan;
    TPlanner planner(plan, folders);
    for (const std::string& file : info.Files)
        planner.File(file, TUninstAction::RemoveFile);
    // Children before their parents whatever order the file gives: the deeper first, and of
    // one depth the later recorded first. A folder that holds the information file can only go
    // once the file is gone.
    std::vector<std::string> childrenFirst(info.Folders.rbegin(), info.Folders.rend());
    std::stable_sort(childrenFirst.begin(), childrenFirst.end(), [](const std::string& a, const std::string& b) {
        return FolderDepth(a) > FolderDepth(b);
    });
    std::vector<std::string> holdingInfo;
    for (const std::string& folder : childrenFirst) {
        if (IsAtOrBelow(infoPath, ReplaceAll(folder, "/", "\\")))
            holdingInfo.push_back(folder);
        else
            planner.File(folder, TUninstAction::RemoveFolder);
    }
    for (const TIniEntry& entry : info.Registry)
        planner.RegistryEntry(entry);
    plan.FinishingStep = plan.Steps.size();
    for (const TIniEntry& entry : info.UninstallKeys)
        planner.Registration(entry, info.ProgramName);
    if (!info.ProgramName.empty())
        plan.Steps.push_back(TUninstStep::OnRegistry(TUninstAction::RemoveValue, TRegRoot::LocalMachine,
                                                     kUninstallIconsKey, info.ProgramName));
    plan.Steps.push_back(TUninstStep::OnPath(TUninstAction::RemoveInfoFile, infoPath));
    for (const std::string& folder : holdingInfo)
        planner.File(folder, TUninstAction::RemoveFolder);
    for (const TUninstStep& step : plan.Steps)
        if (step.Action == TUninstAction::RemoveFolder)
            plan.RecordedFolders.push_back(step.Path);
    if (!info.AfterUninstall.empty())
        plan.Steps.push_back(
            TUninstStep::OnPath(TUninstAction::RunAfter, info.AfterUninstall, info.AfterUninstallParams));
    return plan;
}
