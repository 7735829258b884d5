/*
 * Adds raw data resources to a program file through the Windows update functions, and finds
 * setup.exe in the tool's own folder. Changes gather on the update handle and reach the file only
 * with the last EndUpdateResourceA; an exception before that discards them all.
 */
#include "Embed.h"

#include <windows.h>

#include "ToolErrors.h"
#include "rtl/win/Handles.h"

namespace {

HANDLE NoUpdate() { return nullptr; }
// An update that was not committed leaves the file as it was.
void DiscardUpdate(HANDLE update) { EndUpdateResourceA(update, TRUE); }
using TResourceUpdate = TOwnedHandle<HANDLE, NoUpdate, DiscardUpdate>;

}  // namespace

void AddResources(const std::string& path, const std::vector<TRcData>& resources)
{
    // FALSE keeps the resources the file already has.
    TResourceUpdate update(BeginUpdateResourceA(path.c_str(), FALSE));
    if (!update)
        throw EOSError("Cannot open " + path + " to add resources", GetLastError());
    for (const TRcData& resource : resources) {
        if (!UpdateResourceA(update.Get(), RT_RCDATA, resource.name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                             const_cast<uint8_t*>(resource.data.data()), static_cast<DWORD>(resource.data.size())))
            throw EOSError("Cannot add the resource " + resource.name + " to " + path, GetLastError());
    }
    // Released first, so that the owner does not end the same update again, even when this call
    // fails.
    if (!EndUpdateResourceA(update.Release(), FALSE))
        throw EOSError("Cannot write the resources into " + path, GetLastError());
}

std::string DefaultSetupProgram()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off.
    if (length == 0 || length >= MAX_PATH)
        throw EOSError("Cannot find the tool's own folder", GetLastError());
    std::string folder(path, length);
    folder.resize(folder.find_last_of("\\/") + 1);
    return folder + "setup.exe";
}
