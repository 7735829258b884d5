// From a manifest on disk to the resources of a setup program: reads every file the
// manifest names and builds the package.
#pragma once

#include <string>
#include <vector>

#include "Manifest.h"
#include "PeResources.h"
#include "ResourceWriter.h"

// Reads the files, folders, license text and component lines the manifest names, relative
// to folder, into manifest.content; resolves SetupInf by name. Raises EManifestError.
void LoadManifestFiles(TManifest& manifest, const std::string& folder);

// The package as "YB_STORAGE", then "DIALOGS" and "CLIENT_DLL" when the manifest names
// them (zlib streams, never encrypted). The package is written file by file into the
// output; the table entries of manifest.content.header hold the sizes afterwards.
std::vector<TNewResource> PackageResources(TManifest& manifest);
// The same resources, built in memory.
std::vector<TRcData> BuildResources(TManifest& manifest);

// The most the packer reads of a text file (the manifest, a license, a component
// description): far more than any of them needs, and a device that never ends stops there.
constexpr int64_t kMaxTextFile = int64_t(16) << 20;
// The most read of an icon file: an icon of every size up to 256 pixels takes far less.
constexpr int64_t kMaxIconFile = int64_t(4) << 20;

// The whole file at path, read through a fixed buffer; a file of more than limit bytes (or
// one that cannot be read) raises EError naming it.
std::string ReadTextFile(const std::string& path, int64_t limit);

// Why the component setup could not read the storage file at path (an empty file, another
// kind of file), as a clause after its name ("is not a storage file ..."), from the checks of
// `stgwriter list`; empty when it can. Raises EError when the file cannot be read.
std::string StorageFileProblem(const std::string& path);

// Parses the manifest file at path and loads what it names (the files are read only when
// the package is written). output is the file the build writes, which its folder walks
// leave out; followLinks lets them follow links to folders; codePage is the package's.
std::unique_ptr<TManifest> LoadManifest(const std::string& path, const std::string& output = std::string(),
                                        bool followLinks = false, uint32_t codePage = kDefaultCodePage);

// Uninstall support in the quick mode: the uninstaller's component, its storage file (shipped
// beside the setup program) and the folder that receives the information file.
constexpr const char* kUninstallerComponent = "Orvelt Uninstaller";
constexpr const char* kUninstallerStorageName = "qxUninst.stg";
constexpr const char* kUninstallInfoFolder = "<CommonFilesDir>\\Orvelt\\Uninstall";
// The FolderMask bit that records the files of the folder chosen during setup.
constexpr uint32_t kChosenFolderUninstallBit = 0x80000000u;

// The quick mode: every file below folder, with the defaults of an empty manifest and the
// few options given (an empty password or target folder: none).
struct TFolderOptions {
    std::string folder;
    std::string product;
    std::string password;
    bool silent = false;
    std::string targetFolder;
    std::string output;  // the file the build writes: left out when it lies in the folder
    bool followLinks = false;
    // The product registers for uninstall and records everything it installs; the uninstaller
    // comes as the shared component from the storage file shipped beside the setup program.
    bool uninstall = false;
    // The vendor's identity: admin, highest or user (empty: admin), an .ico file, and
    // KEY=VALUE pairs of the version information.
    std::string executionLevel;
    std::string icon;
    std::vector<std::string> versionInfo;
    uint32_t codePage = kDefaultCodePage;  // of the names and texts in the package
};
std::unique_ptr<TManifest> FolderManifest(const TFolderOptions& options);

// Parses, loads and builds the manifest file at path.
std::vector<TRcData> BuildFromManifestFile(const std::string& path);
