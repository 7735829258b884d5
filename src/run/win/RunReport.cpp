// The run's report of an error that no step handled, where a person may be watching.
#include <windows.h>

#include "run/RunContext.h"
#include "rtl/win/WideText.h"

void TRunContext::ReportRunError(const std::string& text)
{
    if (SilentMode())
        AppendLogEntry(8, "Setup Error", text);
    else
        ShowMessageBox(nullptr, text, "Error", MB_ICONERROR | MB_SETFOREGROUND | MB_OK);
}
