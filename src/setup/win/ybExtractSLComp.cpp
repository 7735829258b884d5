#include "setup/win/ybExtractSLComp.h"

#include "install/win/qxWinUtils.h"

std::unique_ptr<TYBHeader> TYBExtractorSLComp::CreateHeader()
{
    return std::make_unique<TYBHeaderSL>(ExpandMacros);
}

bool TYBExtractorSLComp::SetupComponents()
{
    // The component step joins here; a package without components needs nothing.
    return TYBExtractorSL::SetupComponents();
}
