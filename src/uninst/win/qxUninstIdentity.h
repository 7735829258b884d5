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
#include "rtl/win/Handles.h"
#include "uninst/qxUninstPlan.h"

// A folder that an environment variable of the process names; empty where it is not set.
std::string EnvironmentFolder(const char* name);

// What a path is, opened once without following it. The removal goes through the handle
// that was judged, so that nothing can be put in its place between the judgement and the
// removal.
struct TDiskEntry {
    bool Missing = false;  // nothing there: nothing to remove
    bool IsLink = false;   // a link the system reports: removed as a link, never followed
    bool IsFolder = false;
    // A link the system does not report as one (a host's link under Wine) leads to this place;
    // empty for anything else. The system's calls would act on what it leads to: it stays.
    std::string LeadsTo;
    // Open for removal; invalid where the system did not allow that (OpenError says why: a
    // program holds it, or access is denied) or nothing is there.
    TFileHandle Handle;
    DWORD OpenError = ERROR_SUCCESS;
};

// Marks the entry open as handle for removal when its last handle closes, as the system's
// own calls for removing a file or an empty folder do; the system's error, or ERROR_SUCCESS.
DWORD MarkForRemoval(HANDLE handle);

class TIdentityJudge {
public:
    // Resolves the protected places of this machine: drive roots, the Windows folders, the
    // program files and common files folders, the profile folders and the running uninstaller.
    void Prepare(const TSystemFolders& folders, const std::vector<std::string>& recordedFolders);

    // Empty when path may be removed; otherwise why not. entry tells what is there, and holds
    // it open for the removal.
    std::string Refusal(const std::string& path, TDiskEntry& entry);

    struct TIdentity {
        DWORD Volume = 0, High = 0, Low = 0;
        std::string FinalPath;  // as the system resolves it, without its "\\?\" prefix
        bool operator==(const TIdentity& other) const;
    };

    // The identity of what path leads to, following links; false where it cannot be opened.
    static bool Resolve(const std::string& path, TIdentity& identity);

private:
    // What the judgement learns of a folder on the way to an entry, once for every entry in it.
    struct TFolder {
        bool Resolved = false;  // false: it could not be opened
        bool IsLink = false;    // a link the system reports
        TIdentity Identity;     // of what it leads to, links followed
        std::string Cause;      // why nothing at or below it may be touched; empty for an ordinary folder
    };

    bool IsProtectedItself(const TIdentity& identity) const;
    bool IsProtectedBelow(const TIdentity& identity) const;
    // The identity of the entry open as handle is one of places; its volume is asked only
    // where a file index matches (under Wine each volume query is a round trip to a service).
    static bool IsOneOf(const std::vector<TIdentity>& places, HANDLE handle, TIdentity& identity, bool& volumeKnown);
    const TFolder& Folder(const std::string& folder);
    // Why the removal may not descend from the top recorded folder down to folder.
    const std::string& LinkCause(const std::string& folder);
    std::string TopRecordedFolder(const std::string& path);
    bool IsRecorded(const std::string& path) const;
    // Where a path of that final path resolves when that is not where its parent's resolved
    // path and its own name lead; empty otherwise.
    std::string ResolvedElsewhere(const std::string& path, const std::string& finalPath);

    std::vector<TIdentity> protectedBelow_;   // nothing at or below them
    std::vector<TIdentity> protectedItself_;  // never removed themselves
    std::vector<std::string> recorded_;
    std::map<std::string, TFolder> folders_;
    std::map<std::string, std::string> linkCauses_, topRecorded_;
};
