// The uninstall recorder: what a setup run creates, written at its end to an uninstall
// information file and registered for the external uninstaller "qxUninst.exe".
#pragma once

#include <string>

#include "install/qxUninstInt.h"
#include "rtl/Errors.h"
#include "rtl/StringList.h"

class TUninstallINF {
public:
    std::string ProductTitle;        // uninstall key name, "DisplayName", "ProgramName"
    std::string AfterUninstallCmd;   // run by the uninstaller when it has finished
    std::string AfterUninstallArgs;  // its parameters
    std::string RegisteredKey;       // "HKEY_LOCAL_MACHINE\" + the uninstall key, once registered
    std::string IconText;            // written under the Uninstall Icons key when not empty
    TStringList FileList;            // files to remove
    TStringList FolderList;          // folders created by setup, parents first
    TStringList KeyList;             // root\key of registry keys created by setup
    TStringList ValueList;           // root\key=value name of registry values to remove

    // Writes the information file at infoPath, then registers the product with the file's
    // hash: the registration is the last thing written, so that it never names a file that
    // is not complete. A registration that fails half-way is removed again.
    TStatus SaveUninstallInfo(const std::string& infoPath);
    // Only the registration, naming the file and its SHA-256; nothing when ProductTitle is
    // empty.
    TStatus RegisterUninstall(const std::string& infoPath, const std::string& infoHash);
    // Removes what RegisterUninstall wrote: the product's key and its icon entry.
    void Unregister();
    // The registered command of an installed product, the silent one first; empty when none.
    TStatus FindUninstallCommand(const std::string& productName, std::string& command) const;
};
