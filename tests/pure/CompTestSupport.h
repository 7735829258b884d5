// Helpers of the component tests: a description's paths taken as they stand, the checks'
// answers where a test expects no failure, and whole files read and written.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "components/CompSetup.h"
#include "rtl/Errors.h"
#include "rtl/FileStream.h"

// The expander of a description whose paths hold no macros.
inline TStatus Unchanged(const std::string& text, std::string& expanded)
{
    expanded = text;
    return TStatus::Success();
}

// NeedsSetup's verdict; a failure fails the test.
inline bool Needs(TCompSetupComponent& component, const TFileProbe& probe)
{
    bool needed = false;
    if (!component.NeedsSetup(probe, needed))
        ADD_FAILURE() << "the check failed: " << TakeError().Message;
    return needed;
}

// IsPresent's verdict; a failure fails the test.
inline bool Present(TCompSetupFile& file, const TFileProbe& probe)
{
    bool present = false;
    if (!file.IsPresent(probe, present))
        ADD_FAILURE() << "the check failed: " << TakeError().Message;
    return present;
}

// The bytes of a file; one that cannot be read fails the test and reads as empty.
inline std::string FileText(const std::string& path)
{
    std::string bytes;
    if (!ReadFileText(path, bytes))
        ADD_FAILURE() << TakeError().Message;
    return bytes;
}

inline void WriteText(const std::string& path, const std::string& bytes)
{
    if (!WriteFileText(path, bytes))
        ADD_FAILURE() << TakeError().Message;
}
