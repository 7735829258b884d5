// Putting resources into a copy of the setup program: the platform's part of the tool.
#pragma once

#include <string>
#include <vector>

#include "PeResources.h"

// Copies setupProgram to output and adds (or replaces) the RCDATA resources, language
// neutral. The output is removed again when anything fails. Needs Windows (or Wine).
void EmbedResources(const std::string& setupProgram, const std::string& output, const std::vector<TRcData>& resources);

// Adds (or replaces) the RCDATA resources of the module file in place, language neutral.
// Raises EOSError; the file is left as it was when anything fails.
void AddResources(const std::string& module, const std::vector<TRcData>& resources);

// setup.exe in the folder of the running tool.
std::string DefaultSetupProgram();
