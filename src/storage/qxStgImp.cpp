/*
 * Gives callers numbered handles to open storage files in place of object pointers. StgOpen puts a
 * TqxFileStg in the one shared table, the other functions look it up there by handle, and StgClose
 * closes and removes it. A handle that is not in the table yields stgInvalidHandle. The table has
 * no lock, so calls must not overlap between threads.
 */
#include "storage/qxStgImp.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "rtl/FileSystem.h"
#include "rtl/Text.h"
#include "storage/qxsFile.h"

namespace {

// Handles are numbers that are never reused, so a closed or made-up handle can be told
// from a live one without touching memory. A run opens a few storage files at most: a list
// searched in order serves them (a tree would bring its code into the program).
struct TStgHandleTable {
    // Owns the open objects. Growing the vector moves only the pointers, so an object keeps its
    // address until its handle is closed.
    std::vector<std::pair<TStgHandle, std::unique_ptr<TqxFileStg>>> objects;
    TStgHandle lastHandle = 0;

    auto Find(TStgHandle handle)
    {
        return std::find_if(objects.begin(), objects.end(), [handle](const auto& entry) { return entry.first == handle; });
    }
};

// Made before the program starts, not on first use: a first use would need a guarded
// initialisation, and the runtime's guard brings the exception machinery along.
TStgHandleTable handleTable;

TStgHandleTable& Handles()
{
    return handleTable;
}

// The pointer is borrowed from the table and ends with StgClose; null means that the handle is not
// live.
TqxFileStg* LiveObject(TStgHandle handle)
{
    const auto found = Handles().Find(handle);
    return found == Handles().objects.end() ? nullptr : found->second.get();
}

bool EntryMatches(const TStgDirItem& item, const TStgSearchTemplate* searchTemplate)
{
    if (!searchTemplate)
        return true;
    const bool nameMatches = searchTemplate->Name.empty() || SameText(searchTemplate->Name, item.Name);
    // One shared bit is enough: mask 0x21 matches attributes 0x20. A template whose low 16 mask
    // bits are all 0 matches nothing, even with an empty name; to match every entry, pass no
    // template.
    return nameMatches && (item.Entry.Attributes() & (searchTemplate->Mask & 0xFFFF)) != 0;
}

void FillRecord(const TStgDirEntry& entry, const std::string& name, TStgSearchRecord& record)
{
    record.Name = name;
    record.ID = entry.ID();
    record.Attributes = entry.Attributes();
    record.Aux2 = entry.Aux2();
    record.Aux1 = entry.Aux1();
    record.StoredSize = entry.StoredSize();
    std::memcpy(record.Aux4, entry.Aux4(), sizeof record.Aux4);
    std::memcpy(record.Aux3, entry.Aux3(), sizeof record.Aux3);
    std::memcpy(record.Aux5, entry.Aux5(), sizeof record.Aux5);
}

}  // namespace

TStgResult StgCheckHandle(TStgHandle handle)
{
    return LiveObject(handle) ? stgOK : stgInvalidHandle;
}

// Has two levels of failure: the TResult may carry an error, or hold a result other than stgOK.
// handle is written only on success.
TResult<TStgResult> StgOpen(const char* fileName, const char* password, TStgHandle& handle)
{
    if (!fileName || !FileExists(fileName))
        return stgFileNotFound;
    auto object = std::make_unique<TqxFileStg>();
    const TResult<TStgResult> opened = object->Open(fileName, password ? password : "");
    // The object is destroyed on this return, before it has taken a handle.
    if (!opened || *opened != stgOK)
        return opened;
    TStgHandleTable& table = Handles();
    // Counts up before use, so the first handle is 1 and 0 is never given out.
    handle = ++table.lastHandle;
    table.objects.emplace_back(handle, std::move(object));
    return stgOK;
}

TStgResult StgClose(TStgHandle handle)
{
    TStgHandleTable& table = Handles();
    const auto found = table.Find(handle);
    if (found == table.objects.end())
        return stgInvalidHandle;
    found->second->Close();
    table.objects.erase(found);
    return stgOK;
}

TStgResult StgFindFirst(TStgHandle handle, const TStgSearchTemplate* searchTemplate, TStgSearchRecord& record)
{
    TqxFileStg* object = LiveObject(handle);
    if (!object)
        return stgInvalidHandle;
    // Made before the search, so the record holds a state even after stgNoMatch, and StgFindClose
    // is due then too.
    record.State = std::make_unique<TStgSearchState>();
    if (searchTemplate) {
        // A copy, so the caller's template need not outlive this call.
        record.State->Template = std::make_unique<TStgSearchTemplate>(*searchTemplate);
        // The minimum matters: resize to a greater length would pad a short name with zero bytes.
        record.State->Template->Name.resize(std::min<size_t>(searchTemplate->Name.size(), kStgNameMax));
    }
    const TStgDirectory& directory = object->Directory();
    const TStgSearchTemplate* kept = record.State->Template.get();
    const auto found = std::find_if(directory.begin(), directory.end(),
                                    [kept](const TStgDirItem& item) { return EntryMatches(item, kept); });
    if (found == directory.end())
        return stgNoMatch;
    record.State->Index = static_cast<int32_t>(found - directory.begin());
    FillRecord(found->Entry, found->Name, record);
    return stgOK;
}

// Needs a live handle, so call it before StgClose; afterwards it leaves the state in the record,
// which frees it when it is destroyed.
TStgResult StgFindClose(TStgHandle handle, TStgSearchRecord& record)
{
    if (!LiveObject(handle))
        return stgInvalidHandle;
    record.State.reset();
    return stgOK;
}

TStgResult StgExtract(TStgHandle handle, int32_t id, const char* targetPath)
{
    TqxFileStg* object = LiveObject(handle);
    if (!object)
        return stgInvalidHandle;
    // Checked after the handle, so a bad handle is reported first when both are wrong.
    if (!targetPath)
        return stgExtractFailed;
    return object->ExtractMember(id, targetPath);
}
