// The texts the uninstaller shows and logs.
#pragma once

#include <string>
#include <vector>

// The question before anything is removed.
std::string ConfirmRemovalText(const std::string& programName);
// The progress dialog's text while the product goes.
std::string RemovingText(const std::string& programName);
// The closing message: the product is gone, or what could not be removed (at most a screenful;
// the rest is counted) and what was kept. Not finished: the registration stays for a second
// run, which the message says first.
std::string ClosingText(const std::string& programName, const std::vector<std::string>& notRemoved,
                        const std::vector<std::string>& kept, bool finished = true);
// The last entry of a silent run's log.
std::string RunEndText(bool complete);
// The log beside the information file: its name with ".log" in place of its extension.
std::string UninstLogPath(const std::string& infoPath);
// The names a log takes where its own name holds a file that is no log: "App (2).log" for
// number 2, and on.
std::string NumberedLogPath(const std::string& logPath, int number);
// The entry that tells why the registration and the information file stay.
std::string KeptForNextRunText(const std::string& infoPath);

extern const char* const kUninstTitle;
