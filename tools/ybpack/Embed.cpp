/*
 * Writes resources into a copy of a module, into a module of their own, or one resource as a bare
 * file. All three ways first write a part file beside the output through WritePart and then let
 * ReplaceByPart rename it, so an earlier output is not touched while the new one is incomplete.
 * For modules, TModuleRewriter reads the input and streams the result. Failures are raised as
 * exceptions.
 */
#include "Embed.h"

#include "ToolErrors.h"
#include "rtl/FileStream.h"
#include "rtl/FileSystem.h"

namespace {

// Reads and checks a module; raises, naming it, before anything is written.
std::unique_ptr<TModuleRewriter> OpenModule(TStream& input, const std::string& name, const TRewriteOptions& options)
{
    try {
        return std::make_unique<TModuleRewriter>(input, options);
    } catch (const EOSError&) {
        // Passed on unchanged, as this handler comes before the general one, which would reduce it
        // to a plain EError.
        throw;
    } catch (const EError& error) {
        throw EError("Cannot put the package into " + name + ": " + error.Message());
    }
}

// Writes the file beside output, so that a failure leaves no half file at output.
void WritePart(const std::string& output, const std::function<void(TStream&)>& write)
{
    const std::string part = PartFile(output);
    try {
        TFileStream file;
        Check(file.Open(part, TFileMode::Create, TFileShare::Exclusive));
        write(file);
        // Closed explicitly, so that an error on closing is raised and the part file is not taken
        // for complete.
        Check(file.Close());
    } catch (const EError& error) {
        // The stream was destroyed on leaving the try block, so the file is no longer open when it
        // is removed.
        RemoveFile(part);
        throw EError("Cannot write " + output + ": " + error.Message());
    }
}

// The finished file replaces output (which may be the input, closed by now).
void ReplaceByPart(const std::string& output)
{
    const std::string part = PartFile(output);
    RemoveFile(output);
    if (!RenameFile(part, output)) {
        RemoveFile(part);
        throw EError("Cannot write " + output + ": the finished file " + part + " cannot be renamed to it");
    }
}

}  // namespace

std::string PartFile(const std::string& output) { return output + ".part"; }

void EmbedResources(const std::string& setupProgram, const std::string& output,
                    const std::vector<TNewResource>& resources, const TRewriteOptions& options,
                    const TVendorIdentity* vendor)
{
    {
        // The inner block closes the input before ReplaceByPart, because output may name the same
        // file.
        TFileStream input;
        Check(input.Open(setupProgram, TFileMode::OpenRead));
        const std::unique_ptr<TModuleRewriter> rewriter = OpenModule(input, setupProgram, options);
        std::vector<TNewResource> all = resources;
        if (vendor) {
            // Needs the opened module, so it cannot be prepared by the caller.
            std::vector<TNewResource> identity = VendorResources(*vendor, *rewriter);
            all.insert(all.end(), identity.begin(), identity.end());
        }
        WritePart(output, [&](TStream& file) { rewriter->Write(file, all); });
    }
    ReplaceByPart(output);
}

void EmbedResources(const std::string& setupProgram, const std::string& output, const std::vector<TRcData>& resources,
                    const TRewriteOptions& options)
{
    EmbedResources(setupProgram, output, NewResources(resources), options);
}

void WriteResourceModule(const std::string& output, const std::vector<TNewResource>& resources)
{
    // An empty module serves as the input, so the same rewriter does the work; the stream is given
    // this buffer's address, so the buffer is declared first and outlives it.
    const std::vector<uint8_t> empty = BuildResourceModule({});
    TReadOnlyMemoryStream input(empty.data(), static_cast<int64_t>(empty.size()));
    TModuleRewriter rewriter(input, TRewriteOptions());
    WritePart(output, [&](TStream& file) { rewriter.Write(file, resources); });
    ReplaceByPart(output);
}

void WriteResourceFile(const std::string& output, const TNewResource& resource)
{
    WritePart(output, resource.write);
    ReplaceByPart(output);
}
