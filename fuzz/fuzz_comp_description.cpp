// A component description comes from a vendor's package: the reader takes any text, values
// never outgrow their buffer, every entry and version either parses or is refused with
// the description error, the checks of any component end, and a download's file name never
// leaves its folder.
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
    try {
        ParseVersion(text);
    } catch (const EDescriptionError&) {
    }
    try {
        TComponentList components = LoadComponentList(text, names, [](const std::string& path) { return path; });
        const TEveryFile probe;
        for (auto& component : components) {
            if (component->Files.size() > TCompSetupComponent::kMaxFiles)
                __builtin_trap();
            // The name a download gets stays one plain name inside the download folder.
            const std::string fileName = DownloadFileName(component->Name, component->WebAddress);
            if (!fileName.empty() && (fileName.find_first_of("\\/:") != std::string::npos ||
                                      fileName.compare(0, component->Name.size(), component->Name) != 0))
                __builtin_trap();
            try {
                component->NeedsSetup(probe);
            } catch (const EDescriptionError&) {
            }
        }
    } catch (const EDescriptionError&) {
        // A file count beyond reason.
    }
    return 0;
}
