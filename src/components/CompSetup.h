// Shared components: their description, the version rule and the check of each component's
// files. Pure code; how files are found and their versions read is the probe's business
// (components/win/CompFiles.h reads the version resources of real files).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/ProfileText.h"
#include "rtl/Errors.h"
#include "rtl/StringList.h"
#include "storage/qxStgDef.h"

struct TFileVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// A description the setup cannot act on (a required version that is not one, a file count
// beyond reason) is a failure of the kind TErrorKind::DescriptionError, a description error.

// "major.minor.release.build"; fewer than three dots stand for 0.0.0.0. Each number keeps its
// low 16 bits; one that is not a decimal number fails with a description error naming the
// text.
TStatus ParseVersion(const std::string& text, TFileVersion& version);
// A found major of 0 (no version resource) satisfies anything; otherwise the found version
// must be the same or newer, compared major first.
bool VersionSatisfies(const TFileVersion& found, const TFileVersion& required);

// The integer keys of a description: decimal, or hexadecimal after "0x"; 0 when the text is
// not a number.
int32_t DescriptionInteger(const std::string& text);
// True when the path's extension is ".inf" in any letter case.
bool IsInfPath(const std::string& path);

// What the checks ask about a file on this machine.
class TFileProbe {
public:
    virtual ~TFileProbe() = default;
    virtual bool Exists(const std::string& path) const = 0;
    // 0.0.0.0 when the file has no version resource.
    virtual TFileVersion Version(const std::string& path) const = 0;
};

// Expands the macros of a path into expanded; fails when a macro's value cannot be had.
using TPathExpander = std::function<TStatus(const std::string& path, std::string& expanded)>;

// One file of a component: "path[,version]" of a "FileN" key.
class TCompSetupFile {
public:
    TStatus Load(const std::string& entryText, const TPathExpander& expand);

    // Decided on the first call and kept: a file installed later still answers as before.
    TResult<bool> IsPresent(const TFileProbe& probe);

    bool Evaluated = false;
    bool Present = false;
    std::string Key;      // "FileN", the key of the description that names the file
    std::string Path;     // macros expanded; a locked target's temporary name once installed
    std::string Version;  // the required version text, possibly empty
};

// One component: a section of the description named by a line of the package's list.
class TCompSetupComponent {
public:
    // At most this many files; a larger "FileCount" is a description error.
    static constexpr int32_t kMaxFiles = 65535;

    TCompSetupComponent() = default;
    virtual ~TCompSetupComponent() = default;

    // Reads the section sectionName of the description.
    TStatus Load(const TProfileText& description, const std::string& sectionName, const TPathExpander& expand);

    // Walks the files up to the first one missing; the verdict is kept once reached. A bad
    // version text fails with a description error naming the component, the file and the
    // text.
    TResult<bool> NeedsSetup(const TFileProbe& probe);
    // IsPresent of one of this component's files, with the same error.
    TResult<bool> FileIsPresent(TCompSetupFile& file, const TFileProbe& probe) const;

    bool Evaluated = false;
    bool SetupNeeded = false;
    std::string Name;
    std::string Description;
    std::string WebAddress;
    std::string LocalAddress;
    int32_t WebSize = 0;
    std::string OnDoneInfFile;
    std::string OnDoneParam;
    std::string OnDoneCommand;
    // The SHA-256 of the storage file as 64 hexadecimal digits, or empty: no check.
    std::string WebSHA256;
    std::vector<TCompSetupFile> Files;
};

using TComponentList = std::vector<std::unique_ptr<TCompSetupComponent>>;

// Whether any of the components needs setup: NeedsSetup of each in turn, up to the first
// that does.
TResult<bool> AnyNeedsSetup(const TComponentList& components, const TFileProbe& probe);

// One component per name, in the order of the names, from the description text.
TStatus LoadComponentList(const std::string& descriptionText, const TStringList& names, const TPathExpander& expand,
                          TComponentList& components);

// The values of a component's section that the setup checks as it loads the component: a
// "FileCount" above TCompSetupComponent::kMaxFiles, a "WebSHA256" that is not 64 hexadecimal
// digits. Fails with the description error naming the component; other keys pass.
TStatus CheckComponentValue(const std::string& componentName, const std::string& key, const std::string& value);

// The setup writes a component's files only where their paths pass the rules of the package's
// entries (FilePathRefusal: a full path; no device, "..", or character Windows refuses). Fails
// with the description error naming the component, the key and the path of the first file
// that does not.
TStatus CheckComponentFilePaths(const TCompSetupComponent& component, size_t* failedFile = nullptr);

// Where a description goes wrong: the component (its index in the names) and the key of its
// section whose value the setup refuses, with the line of the description that gave it; a
// key of "" and a line of -1 when it is the component's name.
struct TDescriptionFault {
    size_t component = 0;
    std::string key;
    int line = -1;
};

// Everything the setup refuses in a description, found before a setup program carries it:
// the values CheckComponentValue refuses, a name that cannot name the component's downloaded
// storage file (DownloadNameRefusal), and a file's version text that is not one (which the
// setup meets when the file exists), a file's path that CheckComponentFilePaths refuses (a
// path macro at its start standing for a full folder). Fails with the description error of
// the first fault, in the setup's words, and tells where it is.
TStatus CheckComponentDescription(const std::string& descriptionText, const TStringList& names,
                                  TDescriptionFault& fault);

// The address a download goes on to after a redirection to location, which may be relative
// to current. Only http and https addresses are followed: refusal then says why (another
// scheme such as file:, a Windows path with "\\"), and the result is empty.
std::string RedirectTarget(const std::string& current, const std::string& location, std::string& refusal);

// The member of an open storage file that holds the named component file: the name (its
// first 64 characters) in any letter case, with the component-file attribute.
bool FindStorageMember(TStgHandle storage, const std::string& fileName, int32_t& id);

// The name a downloaded storage file gets: the component's name and the extension of the
// address's last path step (".php" of ".../get.php?id=7"; none when that extension holds
// anything but letters, digits, "_" and "-"). Empty when DownloadNameRefusal refuses it.
std::string DownloadFileName(const std::string& componentName, const std::string& webAddress);
// Why a component's name gives no download's file name, as a clause ("it names a
// folder"); empty when it does. The name must be a plain file name (no folders, "..",
// drive, device name or character Windows refuses), and with the extension no longer than
// the 255 characters a file name can have.
std::string DownloadNameRefusal(const std::string& componentName, const std::string& webAddress);

// Whether the file's SHA-256 is sha256Hex (any letter case); true for an empty sha256Hex.
// The file is read through a fixed buffer; one that cannot be read fails.
TResult<bool> StorageFileMatches(const std::string& path, const std::string& sha256Hex);
