// Putting resources into a copy of the setup program.
#pragma once

#include <string>
#include <vector>

#include "PeResources.h"
#include "ResourceWriter.h"
#include "VendorIdentity.h"

// Writes a copy of setupProgram with the resources added (or replaced), language neutral, as
// output, and the vendor's identity when given. Everything is checked before output is
// created; when anything fails later, nothing is left at output (an earlier file there stays
// as it was).
void EmbedResources(const std::string& setupProgram, const std::string& output,
                    const std::vector<TNewResource>& resources, const TRewriteOptions& options = TRewriteOptions(),
                    const TVendorIdentity* vendor = nullptr);
void EmbedResources(const std::string& setupProgram, const std::string& output, const std::vector<TRcData>& resources,
                    const TRewriteOptions& options = TRewriteOptions());

// A resource-only module holding the resources (see BuildResourceModule), written piece
// by piece; nothing is left at output when anything fails.
void WriteResourceModule(const std::string& output, const std::vector<TNewResource>& resources);
// The bytes of one resource alone, likewise.
void WriteResourceFile(const std::string& output, const TNewResource& resource);

#ifdef _WIN32
// The same with the system's resource functions (BeginUpdateResource), in place: the
// reference the tests compare the writer with. Raises EOSError; the file is left as it was
// when anything fails.
void AddResources(const std::string& module, const std::vector<TRcData>& resources);
#endif

// The file beside output that a build writes first; it takes output's place once complete.
std::string PartFile(const std::string& output);

// setup.exe in the folder of the running tool.
std::string DefaultSetupProgram();
