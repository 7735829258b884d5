#include "setup/win/ybExtractSLComp.h"

#include "components/win/CompSetup.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "setup/ybTypes.h"
#include "run/RunContext.h"

namespace {

// The description passes through a file in the run's own folder, as the component step has
// always read it. It names programs that a setup, usually elevated, will run, so the file is
// open to no one else from its creation until it has been read back and deleted.
TStatus PassThroughFile(const std::string& path, const std::string& text, std::string& readBack)
{
    readBack.assign(text.size(), '\0');
    TFileStream file;
    YB_TRY(file.Open(path, TFileMode::Create, TFileShare::Exclusive));
    YB_TRY(file.WriteBuffer(text.data(), static_cast<int32_t>(text.size())));
    YB_TRY(file.SetPosition(0));
    return file.ReadBuffer(&readBack[0], static_cast<int32_t>(readBack.size()));
}

TStatus PassThroughPrivateFile(const std::string& folder, const std::string& text, std::string& readBack)
{
    std::string path;
    YB_TRY(UniqueTempName(folder, ".tmp", path));
    const TStatus status = PassThroughFile(path, text, readBack);
    RemoveFile(path);
    return status;
}

}  // namespace

TStatus TYBExtractorSLComp::RunComponents(TCompSetupManager& manager)
{
    const TYBHeaderSL& header = HeaderSL();
    std::string description;
    YB_TRY(PassThroughPrivateFile(manager.DownloadFolder, header.ComponentInfLines.Text(), description));
    YB_TRY(manager.LoadComponents(description, header.Components));
    return manager.Execute();
}

TStatus TYBExtractorSLComp::SetupComponents()
{
    if (HeaderSL().Components.Empty())
        return TStatus::Success();
    TCompSetupManager manager(Run);
    manager.LockedFileTemps = &LockedTempFiles;
    manager.LockedFileTargets = &LockedTargets;
    manager.ProductName = GetMessage(msgProductName);
    manager.OnFileDownloaded = [this](const std::string& path) { AddTempFile(path); };
    YB_TRY(PrivateFolder(manager.DownloadFolder));
    if (!RunComponents(manager)) {
        if (LastError().Is(TErrorKind::SilentAbort))
            return TStatus::Failure();
        // A file that cannot be read or written: the step fails and says why.
        const TError error = TakeError();
        if (Run.SilentMode())
            return Run.LogMessage(8, "Component Setup Code 254", error.Message);
        ShowErrorBox(nullptr, error.Message);
        return TStatus::Declined();
    }
    return manager.Result == srOk ? TStatus::Success() : TStatus::Declined();
}
