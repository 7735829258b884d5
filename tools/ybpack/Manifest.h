// The package manifest: an INI-style text naming the options, texts and files of a package.
// Parsing is pure text work; reading the named files is the loader's part (PackLoader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePage.h"
#include "PackageWriter.h"
#include "ToolErrors.h"
#include "VendorIdentity.h"
#include "install/NameRules.h"  // IsSafeEntryName: the setup program's own rule

// A manifest that cannot be used: the message names the file and line.
class EManifestError : public EError {
public:
    EManifestError(const std::string& file, int line, const std::string& text);
    int Line() const { return line_; }

private:
    int line_;
};

// A file or folder named by a manifest line, before anything is read from disk.
struct TManifestFile {
    int line = 0;
    std::string source;   // relative to the manifest's folder unless absolute
    std::string target;   // entry name; for a folder, the prefix of its entries ("" = top)
    bool folder = false;  // the source is a folder whose files are all taken
    int32_t folderIndex = -1;
    bool compress = true;
    int level = 6;
};

// A path named by a manifest key, with the line that named it.
struct TManifestPath {
    std::string path;
    int line = 0;
    bool Given() const { return !path.empty(); }
};

// Where a line of the component description comes from: a line of the manifest, or line
// fileLine (from 1) of the ComponentInf file, which the manifest names on line.
struct TLineOrigin {
    int line = 0;
    int fileLine = 0;
};

struct TManifest {
    std::string fileName;  // for messages
    // Flags, password, header fields and messages as the manifest sets them; the files are
    // added by the loader.
    TPackageContent content;
    std::vector<TManifestFile> files;
    TManifestPath dialogs;       // DLL stored as the resource DIALOGS
    TManifestPath clientDll;     // DLL stored as the resource CLIENT_DLL
    TManifestPath licenseFile;   // text that becomes message line 20
    TManifestPath componentInf;  // lines appended to ComponentInfLines
    TManifestPath icon;          // the vendor's .ico file, read into vendor.icon by the loader
    TVendorIdentity vendor;      // execution level, icon and version of the packed program
    TPackFile dialogsFile;       // the DLLs as the loader found them, read when they are written
    TPackFile clientDllFile;
    std::string setupInfName;    // entry named by SetupInf=, resolved once the files are known
    int setupInfLine = 0;
    int tempFolderLine = 0;
    std::vector<int> componentLines;              // the line of each entry of Components
    std::vector<TLineOrigin> componentInfOrigins;  // of each entry of ComponentInfLines
    // The file being built from this manifest: a folder walk leaves it (and the unfinished
    // file written beside it) out, and lists each file it left out with the one it is.
    std::string output;
    struct TLeftOut {
        std::string path;
        std::string output;
    };
    std::vector<TLeftOut> leftOut;
    // Folder walks follow links to folders (--follow-links); else such a link is refused.
    bool followLinks = false;
    // The code page of the names and texts the package holds (--codepage).
    std::unique_ptr<TCodePage> codePage;
};

// Parses the manifest text; raises EManifestError naming fileName and the line. The texts that
// go into the package are written in code page codePage (TCodePage::PackageText); an unknown
// code page raises EError.
std::unique_ptr<TManifest> ParseManifest(const std::string& text, const std::string& fileName,
                                         uint32_t codePage = kDefaultCodePage);

// The text as the package holds it (TCodePage::PackageText); a character the code page cannot
// hold raises EManifestError naming line and what (the value, a file, or an option).
std::string PackageText(const TManifest& manifest, int line, const std::string& what, const std::string& text);
// Raises EManifestError naming line when the setup program would refuse the entry name (the
// package's bytes) as it reads it: the same rule, counted in the characters it reads.
void CheckEntryName(const TManifest& manifest, int line, const std::string& name);

// Checks the component description (the names of Components, the lines of
// ComponentInfLines) with the setup program's own checks: what the setup would refuse
// raises EManifestError naming the line that gives it.
void CheckComponentDescription(const TManifest& manifest);

// The readable names of the option flags, as manifests and listings write them.
struct TFlagName {
    const char* name;
    uint16_t mask;
};
const std::vector<TFlagName>& FlagNames();

// The manifest key of a message line ("SetupName", ... or "Line7" for the unnamed ones).
std::string MessageKey(int line);

// Local date-times as days since 30 December 1899: "YYYY-MM-DD[ HH:MM[:SS]]" both ways.
bool ParseDateTime(const std::string& text, double& value);
std::string DateTimeText(double value);


