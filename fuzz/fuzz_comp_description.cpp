// A component description comes from a vendor's package: the reader takes any text, values
// never outgrow their buffer, every entry and version either parses or is refused with
// the description error, the checks of any component end, a download's file name never
// leaves its folder, and what the packer's check accepts the setup never refuses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/CompSetup.h"
#include "components/ProfileText.h"

namespace {

// Every file exists, with a version that depends on its path.
class TEveryFile : public TFileProbe {
public:
    bool Exists(const std::string& path) const override { return true; }
    TFileVersion Version(const std::string& path) const override
    {
        TFileVersion version;
        version.Major = static_cast<uint16_t>(path.size() % 3);
        version.Minor = static_cast<uint16_t>(path.size());
        return version;
    }
};

// A step either succeeds or fails with the description error, which is dealt with here;
// whether it succeeded.
bool RequireDescriptionError(TStatus status)
{
    if (status)
        return true;
    if (!LastError().Is(TErrorKind::DescriptionError))
        __builtin_trap();
    DiscardError();
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first line names the components; the whole text is the description.
    TStringList names;
    names.SetText(text.substr(0, text.find('\n')));
    const TProfileText ini(text);
    for (size_t buffer : {1u, 2u, 16u, 2048u})
        if (ini.ReadString(names.Empty() ? "" : names[0], "File1", "fallback", buffer).size() >= buffer)
            __builtin_trap();
    TFileVersion version;
    RequireDescriptionError(ParseVersion(text, version));
    TComponentList components;
    const auto unchanged = [](const std::string& path, std::string& expanded) {
        expanded = path;
        return TStatus::Success();
    };
    // The packer's check refuses what the setup refuses, and points inside the description.
    TDescriptionFault fault;
    const bool checked = RequireDescriptionError(CheckComponentDescription(text, names, fault));
    if (!checked && (fault.component >= static_cast<size_t>(names.Count()) ||
                     (fault.key.empty() != (fault.line < 0)) || fault.line > static_cast<int>(size)))
        __builtin_trap();
    // A file count beyond reason is refused.
    if (!RequireDescriptionError(LoadComponentList(text, names, unchanged, components))) {
        if (checked)
            __builtin_trap();
        return 0;
    }
    const TEveryFile probe;
    for (auto& component : components) {
        if (component->Files.size() > TCompSetupComponent::kMaxFiles)
            __builtin_trap();
        // The name a download gets stays one plain name inside the download folder.
        const std::string fileName = DownloadFileName(component->Name, component->WebAddress);
        if (!fileName.empty() && (fileName.find_first_of("\\/:") != std::string::npos ||
                                  fileName.compare(0, component->Name.size(), component->Name) != 0 ||
                                  fileName.size() > 255))
            __builtin_trap();
        if (checked && fileName.empty())
            __builtin_trap();
        bool needed = false;
        // Every file exists here, so each version text is read: the check refused any bad one.
        if (!RequireDescriptionError(component->NeedsSetup(probe, needed)) && checked)
            __builtin_trap();
    }
    return 0;
}
