// Where each thread keeps the error of its last failure (the download runs beside the
// dialogs). Implemented once per platform.
#pragma once

#include "rtl/Errors.h"

TError& ThreadError();
