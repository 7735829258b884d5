// Putting resources into a copy of the setup program.
#pragma once

#include <string>
#include <vector>

#include "PeResources.h"
#include "ResourceWriter.h"

// Writes a copy of setupProgram with the RCDATA resources added (or replaced), language
// neutral, as output. Everything is checked before output is created; when anything fails
// later, nothing is left at output (an earlier file there stays as it was).
void EmbedResources(const std::string& setupProgram, const std::string& output,
                    const std::vector<TNewResource>& resources, const TRewriteOptions& options = TRewriteOptions());
void EmbedResources(const std::string& setupProgram, const std::string& output, const std::vector<TRcData>& resources,
                    const TRewriteOptions& options = TRewriteOptions());

#ifdef _WIN32
// The same with the system's resource functions (BeginUpdateResource), in place: the
// reference the tests compare the writer with. Raises EOSError; the file is left as it was
// when anything fails.
void AddResources(const std::string& module, const std::vector<TRcData>& resources);
#endif

// setup.exe in the folder of the running tool.
std::string DefaultSetupProgram();
