// The handle-based access functions of storage files. Each returns a result code and never
// shows a message; only StgOpen can fail, with the errors that opening meets.
#pragma once

#include "rtl/Errors.h"
#include "storage/qxStgDef.h"

// stgInvalidHandle unless the handle refers to a live storage object.
TStgResult StgCheckHandle(TStgHandle handle);
// The value is stgFileNotFound (handle untouched), or the result of opening: stgOK with a
// valid handle, any other code with nothing left open. A null password is the empty one. A
// file that cannot be opened or read fails the step (nothing is left open then either).
TResult<TStgResult> StgOpen(const char* fileName, const char* password, TStgHandle& handle);
TStgResult StgClose(TStgHandle handle);
// The first entry that matches the template (any entry without one). The record holds the
// search state from here on, also when nothing matches (stgNoMatch): StgFindClose is due.
TStgResult StgFindFirst(TStgHandle handle, const TStgSearchTemplate* searchTemplate, TStgSearchRecord& record);
TStgResult StgFindClose(TStgHandle handle, TStgSearchRecord& record);
// stgOK, stgExtractFailed (the target may be partly written; the thread's error tells why,
// for the caller to take) or stgIDNotFound.
TStgResult StgExtract(TStgHandle handle, int32_t id, const char* targetPath);
