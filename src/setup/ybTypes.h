// The package's option flags and the numbered lines of its message table.
#pragma once

#include <cstdint>

// Each option has a bit of its own, so they combine in one 16-bit word: 0x0009 is pfEncrypted with
// pfNumberedFolder.
enum : uint16_t {
    pfEncrypted = 0x0001,
    pfRunCommand = 0x0002,
    pfDefaultFolder = 0x0004,
    pfNumberedFolder = 0x0008,
    pfAskFolder = 0x0010,
    pfDeleteTempFolder = 0x0020,
    pfRunWithRunner = 0x0040,
    pfCustomDialogs = 0x0080,
    pfClientDll = 0x0100,
    pfUninstall = 0x0200,
    pfNoFinalMessage = 0x0400,
    pfSilent = 0x0800,
};

// Values are line positions; 7 and 16 to 19 have no name. msgLineCount must stay one above the
// highest.
enum TMessageLine : int {
    msgSetupName = 0,
    msgProductName = 1,
    msgWelcomeCaption = 2,
    msgWelcomeText = 3,
    msgProgressText = 4,
    msgFolderCaption = 5,
    msgFolderPrompt = 6,
    msgCancelFolder = 8,
    msgPasswordCaption = 9,
    msgPasswordPrompt = 10,
    msgWrongPassword = 11,
    msgYes = 12,
    msgNo = 13,
    msgCancel = 14,
    msgOK = 15,
    msgLicense = 20,
    msgNumberedFolder = 21,
    msgLineCount = 22,
};
