// Folder creation for the setup steps.
#pragma once

#include <string>

// Makes sure the folder exists, creating missing parents first; false when it cannot.
bool CreateFolderTree(const std::string& path);
