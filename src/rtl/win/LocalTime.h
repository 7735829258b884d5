// Local date-times and the system's file times.
#pragma once

#include <windows.h>

#include "rtl/FileSystem.h"

// A local date-time as a UTC file time, as the file system stores it.
bool LocalDateTimeToFileTime(TDateTime localTime, FILETIME& utc);
