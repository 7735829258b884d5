// Carries out an uninstall plan on this machine and keeps the log of what could not be done.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "run/RunContext.h"
#include "uninst/qxUninstPlan.h"

// The folders of this machine that no product owns, and the running uninstaller. Fails
// where the program files folders cannot be read from the registry.
TStatus MachineFolders(TSystemFolders& folders);

struct TUninstOutcome {
    std::vector<std::string> NotRemoved;  // each with its cause; makes the exit code 8
    std::vector<std::string> Kept;        // folders left because they hold other files
    std::vector<std::string> Refused;     // paths the judgement on the disk kept
    // Every part of the product went (or goes at the next start), so the registration, the
    // information file and the folders that held it went too. False: they stay for a second
    // run, which the log tells.
    bool Finished = true;
};

// Called after each step with the steps done and the steps in all.
using TUninstProgress = std::function<void(size_t done, size_t total)>;

// Removes what the plan lists, in its order. A missing entry is not a problem; a file the
// system holds goes at the next start and is reported. Refusals of the plan, lines of the
// information file that could not be read, and every failure are logged as problems. Where
// an entry of the product stays (a failure, or a refusal of the judgement on the disk), the
// finishing steps of the plan are left out.
TUninstOutcome RunUninstall(const TUninstPlan& plan, const TSystemFolders& folders,
                            const std::vector<std::string>& unreadLines, TRunLog& log, const TUninstProgress& progress);

// Acts only on an information file that the product's setup wrote: the registration of the
// product the file names must name this file, with the SHA-256 of the bytes read. Empty when
// it does; otherwise why the file is refused.
std::string RegistrationRefusal(const std::string& infoPath, const std::string& programName,
                                const std::string& fileHash);
