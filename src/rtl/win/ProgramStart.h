// What each program does first, before it looks at its command line.
#pragma once

// DLLs are looked up in the system folder only, never beside the program or in the current
// folder.
void RestrictDllSearch();
