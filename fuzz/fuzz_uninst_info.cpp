// An uninstall information file may be damaged or hostile: it is read or refused, its hash
// is that of exactly the bytes parsed, and what the uninstaller plans from it never names a
// root, a climbing path, a key of the system or another product's registration.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/Sha256.h"
#include "install/qxUninstInt.h"
#include "rtl/Errors.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Text.h"
#include "uninst/qxUninstPlan.h"

namespace {

void CheckKeyStep(const TUninstStep& step, const std::string& programName)
{
    // The classes root is a view of Software\\Classes.
    const std::string key = step.Root == TRegRoot::ClassesRoot ? "Software\\Classes\\" + step.Key : step.Key;
    if (step.Key.empty() || step.Key.find("\\\\") != std::string::npos)
        __builtin_trap();
    for (const char* system : {"System", "Environment", "Control Panel", "Software\\Policies",
                               "Software\\Wow6432Node\\Microsoft", "Software\\Wow6432Node\\Policies"})
        if (IsAtOrBelow(key, system))
            __builtin_trap();
    // The one key below the system's that goes is this product's registration.
    if (IsAtOrBelow(key, "Software\\Microsoft") &&
        !(step.Action == TUninstAction::RemoveKey && SameText(key, std::string(kUninstallKeyPrefix) + programName)))
        __builtin_trap();
    if (step.Action == TUninstAction::RemoveKey &&
        (key.find('\\') == std::string::npos || SameText(key, "Software\\Classes") ||
         SameText(key, "Software\\Wow6432Node")))
        __builtin_trap();
}

void CheckStep(const TUninstStep& step, const std::string& programName)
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
    case TUninstAction::RemoveValue:
        CheckKeyStep(step, programName);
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
    TReadOnlyMemoryStream source(text.data(), static_cast<int64_t>(text.size()));
    TSha256Reader hashed(source);
    const bool read = static_cast<bool>(ReadUninstInfo(hashed, info));
    if (read) {
        // The hash the uninstaller compares is that of every byte of the file.
        TSha256 whole;
        whole.Update(text.data(), text.size());
        if (hashed.FinishHex() != DigestHex(whole.Finish()))
            __builtin_trap();
    }
    if (!read) {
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
        CheckStep(step, info.ProgramName);
    return 0;
}
