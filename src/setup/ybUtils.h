// Folder creation for the setup steps.
#pragma once

#include <string>

#include "rtl/FileSystem.h"

// Makes sure the folder exists, creating missing parents first; false when it cannot. The
// folders it makes are noted like those of every folder maker (TCreatedFolders).
inline bool CreateFolderTree(const std::string& path)
{
    return ForceFolders(path);
}
