// The choice dialog of the component setup: how should the missing components be obtained.
#pragma once

#include <windows.h>

#include <string>

#include "compDialogIDs.h"
#include "rtl/Errors.h"

enum TDownloadChoice {
    dcCancelled = 0,
    dcAutomatic = 1,  // download automatically from the Internet
    dcManual = 2,     // write the instructions page
    dcLocal = 3,      // use local files
};

// Runs NEED_DOWNLOAD_DLG from the program's own module, never from a package's dialogs
// library, with text (its \n escapes made line breaks) and the first option checked. Fails
// with an OS error when the dialog cannot be shown.
TStatus AskDownload(const std::string& text, TDownloadChoice& choice);
