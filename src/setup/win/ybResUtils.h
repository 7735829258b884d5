// Writing the package's DLL resources to files of their own.
#pragma once

#include <windows.h>

#include <string>

#include "setup/ybHeader.h"

// Decodes the RCDATA resource of module into the file at filePath (replacing it); fails
// when the resource is missing or the file cannot be written.
TStatus ExtractResourceToFile(HMODULE module, const std::string& resourceName, const std::string& filePath,
                              const TFileInfo& entry, const std::string& password);

// A new folder of its own below the temporary folder, for this run's DLLs: nobody else can
// have put a file there before us.
TStatus CreatePrivateTempFolder(std::string& folder);
