/*
 * Unpacks a module's resources into files and creates the per-run folder meant to hold them. The
 * extractor obtains the folder first, then writes each DLL into it.
 */
#include "setup/win/ybResUtils.h"

#include "install/qxUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/ResourceStream.h"
#include "rtl/win/WideText.h"
#include "setup/ybDecode.h"

TStatus ExtractResourceToFile(HMODULE module, const std::string& resourceName, const std::string& filePath,
                              const TFileInfo& entry, const std::string& password)
{
    TResourceStream source;
    YB_TRY(source.Open(module, resourceName));
    TFileStream target;
    YB_TRY(target.Open(filePath, TFileMode::Create, TFileShare::Exclusive));
    YB_TRY(DecodeEntry(source, target, password, entry));
    // Closing supplies the result, so an error that shows up only then still fails the extraction.
    return target.Close();
}

TStatus CreatePrivateTempFolder(std::string& folder)
{
    const std::string temp = GetTempFolder();
    // The tick count picks just the starting number, 0 to 65535; a taken name moves on to the
    // next, and 99999 is followed by 00000.
    for (unsigned n = GetTickCount() & 0xFFFF;; ++n) {
        folder = temp + Format("qx~setup%05u", n % 100000);
        // Creating the folder either makes it ours or fails because it is there already.
        if (CreateDirectoryW(Wide(folder), nullptr))
            return TStatus::Success();
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            // The extractor treats a non-empty name as a folder it owns and removes.
            folder.clear();
            return RaiseLastOSError("Cannot create a temporary folder in " + temp);
        }
    }
}
