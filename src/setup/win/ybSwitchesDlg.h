// The list of switches that /? shows: a table of each switch beside its text.
#pragma once

#include "rtl/Errors.h"

// Shows the list (kSwitchesHelp) in the program's SWITCHES_DLG until the user closes it.
TStatus ShowSwitchesHelp();
