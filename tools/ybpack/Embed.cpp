#include "Embed.h"

#include "rtl/Errors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"

namespace {

// Reads and checks the setup program; raises, naming it, before anything is written.
std::unique_ptr<TModuleRewriter> OpenSetupProgram(TStream& input, const std::string& setupProgram,
                                                  const TRewriteOptions& options)
{
    try {
        return std::make_unique<TModuleRewriter>(input, options);
    } catch (const EOSError&) {
        throw;
    } catch (const EError& error) {
        throw EError("Cannot put the package into " + setupProgram + ": " + error.Message());
    }
}

}  // namespace

void EmbedResources(const std::string& setupProgram, const std::string& output,
                    const std::vector<TNewResource>& resources, const TRewriteOptions& options)
{
    // Written beside the output and renamed at the end: a failure leaves no half module,
    // and the output may be the setup program itself.
    const std::string part = output + ".part";
    {
        TFileStream input(setupProgram, TFileMode::OpenRead);
        const std::unique_ptr<TModuleRewriter> rewriter = OpenSetupProgram(input, setupProgram, options);
        try {
            TFileStream file(part, TFileMode::Create, TFileShare::Exclusive);
            rewriter->Write(file, resources);
            file.Close();
        } catch (const EError& error) {
            RemoveFile(part);
            throw EError("Cannot write " + output + ": " + error.Message());
        }
    }
    RemoveFile(output);
    if (!RenameFile(part, output)) {
        RemoveFile(part);
        throw EError("Cannot write " + output + ": the finished file " + part + " cannot be renamed to it");
    }
}

void EmbedResources(const std::string& setupProgram, const std::string& output, const std::vector<TRcData>& resources,
                    const TRewriteOptions& options)
{
    EmbedResources(setupProgram, output, NewResources(resources), options);
}
