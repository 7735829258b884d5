/*
 * Creates a folder after its missing parents, recursing upwards until one exists, and notes each
 * folder it makes.
 */
#include "setup/ybUtils.h"

#include "install/qxUtils.h"
#include "rtl/FileSystem.h"

bool CreateFolderTree(const std::string& path)
{
    if (path.empty())
        return false;
    if (FolderExists(path))
        return true;
    const std::string folder = StripTrailingBackslash(path);
    const std::string parent = FolderPart(folder);
    // A path that is its own parent ends the recursion.
    if (!FolderExists(parent) && (parent == folder || !CreateFolderTree(parent)))
        return false;
    if (!CreateFolder(folder))
        return false;
    TCreatedFolders::Note(folder);
    return true;
}
