// Judges a path by what it is on the disk, not by its text: the folders it passes through
// are opened and compared by identity (volume and file index, and the final path the system
// resolves) with the places no uninstall may touch, and no folder of the product is passed
// when it is a link (a junction, a symbolic link, or a host's link that Wine shows).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "uninst/qxUninstPlan.h"

// A folder that an environment variable of the process names; empty where it is not set.
std::string EnvironmentFolder(const char* name);

// What a path is, opened without following it.
struct TDiskEntry {
    bool Missing = false;  // nothing there: nothing to remove
    bool IsLink = false;   // a link the system reports: removed as a link, never followed
    // A link the system does not report as one (a host's link under Wine) leads to this place;
    // empty for anything else. The system's calls would act on what it leads to: it stays.
    std::string LeadsTo;
};

class TIdentityJudge {
public:
    // Resolves the protected places of this machine: drive roots, the Windows folders, the
    // program files and common files folders, the profile folders and the running uninstaller.
    void Prepare(const TSystemFolders& folders, const std::vector<std::string>& recordedFolders);

    // Empty when path may be removed; otherwise why not. entry tells what is there.
    std::string Refusal(const std::string& path, TDiskEntry& entry);

    struct TIdentity {
        DWORD Volume = 0, High = 0, Low = 0;
        std::string FinalPath;  // as the system resolves it, without its "\\?\" prefix
        bool operator==(const TIdentity& other) const;
    };

    // The identity of what path leads to, following links; false where it cannot be opened.
    static bool Resolve(const std::string& path, TIdentity& identity);

private:
    bool IsProtectedItself(const TIdentity& identity) const;
    bool IsProtectedBelow(const TIdentity& identity) const;
    // Why nothing at or below folder may be touched; empty when it is an ordinary folder.
    const std::string& FolderCause(const std::string& folder);
    // Why the removal may not descend from the top recorded folder down to folder.
    const std::string& LinkCause(const std::string& folder);
    std::string TopRecordedFolder(const std::string& path) const;
    static std::string ResolvedElsewhere(const std::string& path);

    std::vector<TIdentity> protectedBelow_;   // nothing at or below them
    std::vector<TIdentity> protectedItself_;  // never removed themselves
    std::vector<std::string> recorded_;
    std::map<std::string, std::string> folderCauses_, linkCauses_;
};
