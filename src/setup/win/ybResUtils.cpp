#include "setup/win/ybResUtils.h"

#include "install/qxUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"
#include "rtl/win/ResourceStream.h"
#include "setup/ybDecode.h"

bool ExtractResourceToFile(HMODULE module, const std::string& resourceName, const std::string& filePath,
                           const TFileInfo& entry, const std::string& password)
{
    TResourceStream source(module, resourceName);
    TFileStream target(filePath, TFileMode::Create, TFileShare::Exclusive);
    DecodeEntry(source, target, password, entry);
    target.Close();
    return true;
}

std::string CreatePrivateTempFolder()
{
    const std::string temp = GetTempFolder();
    for (unsigned n = GetTickCount() & 0xFFFF;; ++n) {
        const std::string folder = temp + Format("qx~setup%05u", n % 100000);
        // Creating the folder either makes it ours or fails because it is there already.
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            RaiseLastOSError("Cannot create a temporary folder in " + temp);
    }
}
