// Helpers of the component tests: a description's paths taken as they stand, the checks'
// answers where a test expects no failure, and whole files read and written.
#pragma once

#include "support/TestSupport.h"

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
    const TResult<bool> needed = component.NeedsSetup(probe);
    if (!needed)
        ADD_FAILURE() << "the check failed: " << TakeError().Message;
    return needed && *needed;
}

// IsPresent's verdict; a failure fails the test.
inline bool Present(TCompSetupFile& file, const TFileProbe& probe)
{
    const TResult<bool> present = file.IsPresent(probe);
    if (!present)
        ADD_FAILURE() << "the check failed: " << TakeError().Message;
    return present && *present;
}

