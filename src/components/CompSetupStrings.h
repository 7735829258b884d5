// The texts of the component setup. In them the two characters \n are a line break, made
// one by ConvertLineBreaks just before a text is shown or logged.
#pragma once

#include <string>

#include "components/CompSetup.h"

// The prompt of the choice dialog and of the silent-mode log entry; %s: the product name.
extern const char* const kNeedComponentsPrompt;
// %s: the path where a chosen folder lacks a component's storage file.
extern const char* const kCouldNotFindFile;
// %s, %s: the component's name and its storage file.
extern const char* const kComponentCorrupted;
extern const char* const kSelectComponentFolder;
// %s: the page's file name.
extern const char* const kInstructionsQuestion;
extern const char* const kInstructionsFileName;

// The download dialog.
extern const char* const kDownloadListText;
// %s, %s: the total size and the estimated time at modem speed.
extern const char* const kDownloadStatusText;
extern const char* const kDownloadPreparingText;
extern const char* const kAbortQuestion;
extern const char* const kTerminatingText;
extern const char* const kPreparingUpper;
extern const char* const kConnectingLower;
// %s: the component's name.
extern const char* const kDownloadingCaption;
// %d, %s: percent done and the size received ("%45 Done (120K)").
extern const char* const kDownloadProgress;
extern const char* const kInternetAgent;
extern const char* const kNoWinInet;
// What a WinInet error code means, for the codes a download can meet where the library may
// have no text of its own (Wine's wininet.dll lacks most); nullptr for any other code.
const char* InternetErrorText(uint32_t code);
// The bytes per second the time estimate assumes: a 28.8 kbit/s modem.
constexpr int32_t kModemBytesPerSecond = 3600;

// The download instructions page: the product's name and one row for each component whose
// SetupNeeded flag is set, in list order; sizeText gives the size column.
std::string InstructionsPageText(const std::string& productName, const TComponentList& components,
                                 const std::function<std::string(int32_t)>& sizeText);
