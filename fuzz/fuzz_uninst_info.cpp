// An uninstall information file may be damaged or hostile: it is read or refused, and what
// the uninstaller plans from it never names a root, a climbing path or a shared key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "uninst/qxUninstPlan.h"

namespace {

void CheckStep(const TUninstStep& step)
{
    switch (step.Action) {
    case TUninstAction::RemoveFile:
    case TUninstAction::RemoveFolder:
        if (step.Path.size() < 4 || (step.Path + "\\").find("\\..\\") != std::string::npos ||
            step.Path.find("\\\\", 1) != std::string::npos || step.Path.find('/') != std::string::npos ||
            SameText((step.Path + "\\").substr(0, 11), "C:\\windows\\"))
            __builtin_trap();
        break;
    case TUninstAction::RemoveKey:
        if (step.Key.empty() || SameText(step.Key, "Software") || step.Key.find("\\\\") != std::string::npos)
            __builtin_trap();
        break;
    case TUninstAction::RemoveValue:
        if (step.Key.empty())
            __builtin_trap();
        break;
    case TUninstAction::RemoveInfoFile:
        if (step.Path != "C:\\App\\App.del")
            __builtin_trap();
        break;
    case TUninstAction::RunAfter: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TUninstInfo info;
    if (!ParseUninstInfo(text, info)) {
        // Refused whole: only as no information file at all.
        if (!TakeError().Is(TErrorKind::UninstInfoError))
            __builtin_trap();
        return 0;
    }
    TSystemFolders folders;
    folders.Windows = {"C:\\windows"};
    folders.Shared = {"C:\\Program Files"};
    const TUninstPlan plan = PlanUninstall(info, "C:\\App\\App.del", folders);
    if (plan.Steps.empty() || plan.Steps.size() + plan.Refusals.size() > size + 3)
        __builtin_trap();
    for (const TUninstStep& step : plan.Steps)
        CheckStep(step);
    return 0;
}
