/*
 * Keeps one error record per thread, constructed when that thread first asks.
 */
#include "rtl/ThreadError.h"

TError& ThreadError()
{
    thread_local TError error;
    return error;
}
