// The component checks on this machine: files as the system sees them, with the version
// from their version resource.
#pragma once

#include <string>

#include "components/CompSetup.h"

// The file version of the fixed version information; 0.0.0.0 when the file has none.
TFileVersion ReadFileVersion(const std::string& path);

class TSystemFileProbe : public TFileProbe {
public:
    bool Exists(const std::string& path) const override;
    TFileVersion Version(const std::string& path) const override { return ReadFileVersion(path); }
};
