// The uninstaller's version: its version information says it, and a package that brings the
// uninstaller as a shared component names it, so that the setup keeps a newer one.
#pragma once

#define QX_UNINST_VERSION      1, 3, 0, 0
#define QX_UNINST_VERSION_TEXT "1.3.0.0"
