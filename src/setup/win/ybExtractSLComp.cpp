#include "setup/win/ybExtractSLComp.h"

#include "components/win/CompSetup.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

namespace {

// The description passes through a file in the run's own folder, as the component step has
// always read it. It names programs that a setup, usually elevated, will run, so the file is
// open to no one else from its creation until it has been read back and deleted.
std::string PassThroughPrivateFile(const std::string& folder, const std::string& text)
{
    const std::string path = UniqueTempName(folder, ".tmp");
    std::string readBack(text.size(), '\0');
    {
        TFileStream file(path, TFileMode::Create, TFileShare::Exclusive);
        file.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        file.Seek(0, soBeginning);
        file.ReadBuffer(&readBack[0], static_cast<int32_t>(readBack.size()));
    }
    RemoveFile(path);
    return readBack;
}

}  // namespace

std::unique_ptr<TYBHeader> TYBExtractorSLComp::CreateHeader()
{
    return std::make_unique<TYBHeaderSL>(ExpandMacros);
}

bool TYBExtractorSLComp::SetupComponents()
{
    const TYBHeaderSL& header = HeaderSL();
    if (header.Components.Empty())
        return true;
    TCompSetupManager manager;
    manager.LockedFileTemps = &LockedTempFiles;
    manager.LockedFileTargets = &LockedTargets;
    manager.ProductName = GetMessage(msgProductName);
    manager.OnFileDownloaded = [this](const std::string& path) { AddTempFile(path); };
    manager.DownloadFolder = PrivateFolder();
    try {
        manager.LoadComponents(PassThroughPrivateFile(PrivateFolder(), header.ComponentInfLines.Text()),
                               header.Components);
        manager.Execute();
    } catch (const ESilentAbort&) {
        throw;
    } catch (const EError& error) {
        // A file that cannot be read or written: the step fails and says why.
        if (SilentMode)
            LogMessage(8, "Component Setup Code 254", error.Message());
        ShowErrorBox(nullptr, error.Message());
        return false;
    }
    return manager.Result == srOk;
}
