/* The application manifest of the setup program and of the uninstaller. The resource scripts
   put it together around their execution level, and ybpack around the vendor's, so that both
   write the same text. Attributes are in single quotes: the resource compiler and C++ escape
   a double quote differently.

   What it asks of Windows: the execution level (else the installer detection guesses from the
   file name, and a 32-bit program's writes to Program Files and HKEY_LOCAL_MACHINE go to the
   user's VirtualStore); Windows 7 to 11 as supported systems (else the compatibility assistant
   may ask afterwards whether the install worked); per-monitor DPI awareness, system-wide on
   systems before Windows 10 1703 (else the dialogs are stretched as bitmaps); common controls 6
   (visual styles). No longPathAware: the programs' paths go through MAX_PATH buffers. */
#ifndef YB_APP_MANIFEST_H
#define YB_APP_MANIFEST_H

#define YB_MANIFEST_HEAD                                                                            \
    "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"                                     \
    "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\n"                    \
    "<trustInfo xmlns='urn:schemas-microsoft-com:asm.v3'><security><requestedPrivileges>\n"          \
    "<requestedExecutionLevel level='"
#define YB_MANIFEST_TAIL                                                                            \
    "' uiAccess='false'/>\n"                                                                        \
    "</requestedPrivileges></security></trustInfo>\n"                                               \
    "<compatibility xmlns='urn:schemas-microsoft-com:compatibility.v1'><application>\n"             \
    "<supportedOS Id='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'/>\n"                                 \
    "<supportedOS Id='{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'/>\n"                                 \
    "<supportedOS Id='{1f676c76-80e1-4239-95bb-83d0f6d0da78}'/>\n"                                 \
    "<supportedOS Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'/>\n"                                 \
    "</application></compatibility>\n"                                                              \
    "<application xmlns='urn:schemas-microsoft-com:asm.v3'><windowsSettings>\n"                     \
    "<dpiAware xmlns='http://schemas.microsoft.com/SMI/2005/WindowsSettings'>true</dpiAware>\n"     \
    "<dpiAwareness xmlns='http://schemas.microsoft.com/SMI/2016/WindowsSettings'>PerMonitorV2</dpiAwareness>\n" \
    "</windowsSettings></application>\n"                                                            \
    "<dependency><dependentAssembly><assemblyIdentity type='win32' name='Microsoft.Windows.Common-Controls' " \
    "version='6.0.0.0' processorArchitecture='*' publicKeyToken='6595b64144ccf1df' language='*'/>" \
    "</dependentAssembly></dependency>\n"                                                           \
    "</assembly>\n"

/* The levels a manifest may ask for. */
#define YB_LEVEL_ADMIN   "requireAdministrator"
#define YB_LEVEL_HIGHEST "highestAvailable"
#define YB_LEVEL_USER    "asInvoker"

#endif
