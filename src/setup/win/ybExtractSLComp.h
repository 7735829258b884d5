// The setup extractor with the installation of shared components: the class the program runs.
#pragma once

#include "setup/win/ybExtractSL.h"

class TCompSetupManager;

class TYBExtractorSLComp : public TYBExtractorSL {
public:
    TStatus SetupComponents() override;
    // Downloaded storage files go with the run's temporary files.
    void AddTempFile(const std::string& path) { TempFiles.Add(path); }

protected:
    explicit TYBExtractorSLComp(TRunContext& run) : TYBExtractorSL(run) {}
    friend class TYBExtractor;

private:
    TStatus RunComponents(TCompSetupManager& manager);
};
