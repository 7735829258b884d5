// From a manifest on disk to the resources of a setup program: reads every file the
// manifest names and builds the package.
#pragma once

#include <string>
#include <vector>

#include "Manifest.h"
#include "PeResources.h"

// Reads the files, folders, license text and component lines the manifest names, relative
// to folder, into manifest.content; resolves SetupInf by name. Raises EManifestError.
void LoadManifestFiles(TManifest& manifest, const std::string& folder);

// The package as "YB_STORAGE", then "DIALOGS" and "CLIENT_DLL" when the manifest names
// them (zlib streams, never encrypted).
std::vector<TRcData> BuildResources(TManifest& manifest);

// Parses, loads and builds the manifest file at path.
std::vector<TRcData> BuildFromManifestFile(const std::string& path);
