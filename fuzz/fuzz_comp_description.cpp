// A component description comes from a vendor's package: the reader takes any text, values
// never outgrow their buffer, every entry and version either parses or is refused with
// the description error, the checks of any component end, a download's file name never
// leaves its folder, a redirection goes only to an http or https address, and what the packer's
// check accepts the setup never refuses.
#include <cctype>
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

bool StartsWithWebScheme(const std::string& address)
{
    std::string start = address.substr(0, 8);
    for (char& c : start)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return start.compare(0, 7, "http://") == 0 || start == "https://";
}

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
        // A redirection is followed only to an http or https address, never to a Windows path.
        std::string refusal;
        const std::string& location = component->Description;
        const std::string next = RedirectTarget(component->WebAddress, location, refusal);
        if (next.empty() == refusal.empty() || (location.find('\\') != std::string::npos && refusal.empty()) ||
            (!next.empty() && !StartsWithWebScheme(next)))
            __builtin_trap();
        // The paths the setup writes to either pass the entries' rules or are refused.
        RequireDescriptionError(CheckComponentFilePaths(*component));
        // Every file exists here, so each version text is read: the check refused any bad one.
        if (!RequireDescriptionError(component->NeedsSetup(probe).Status()) && checked)
            __builtin_trap();
    }
    return 0;
}
