#include "PackLoader.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "Embed.h"
#include "StgWriter.h"
#include "TargetNames.h"
#include "qxUninstVersion.h"
#include "crypto/Sha256.h"
#include "rtl/FileStream.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"
#include "install/NameRules.h"
#include "setup/ybTypes.h"

namespace fs = std::filesystem;

std::string StorageFileProblem(const std::string& path)
{
    TStgCheck check;
    if (!CheckStorageFile(path, std::nullopt, check))
        ThrowLastError();
    if (check.problems.empty())
        return std::string();
    std::string problem = "is not a storage file the component setup can read: " + check.problems[0];
    if (check.problems.size() > 1)
        problem += Format(" (and %d more problems; stgwriter list shows them)", static_cast<int>(check.problems.size() - 1));
    return problem;
}

std::string ReadTextFile(const std::string& path, int64_t limit)
{
    TFileStream file;
    Check(file.Open(path, TFileMode::OpenRead));
    const auto tooLarge = [&] {
        const std::string most = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                 : limit % 1024 == 0    ? std::to_string(limit >> 10) + " KiB"
                                                        : std::to_string(limit) + " bytes";
        return EError(path + " is larger than " + most + ", the most read of such a file: is it the right file?");
    };
    // A regular file tells its size at once; a device or a pipe (which cannot tell it) only
    // by what it gives.
    const TResult<int64_t> size = file.Size();
    if (!size)
        DiscardError();
    else if (*size > limit)
        throw tooLarge();
    std::string text;
    text.reserve(static_cast<size_t>(size ? *size : 0));
    std::vector<char> buffer(1 << 16);
    for (int32_t n; (n = Check(file.Read(buffer.data(), static_cast<int32_t>(buffer.size())))) > 0;) {
        if (static_cast<int64_t>(text.size()) + n > limit)
            throw tooLarge();
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    return text;
}

namespace {

// Manifests are written with either separator; the file system takes forward slashes
// on every platform.
fs::path SourcePath(const std::string& folder, const std::string& source)
{
    std::string portable = source;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    const fs::path path = fs::u8path(portable);
    return path.is_absolute() || folder.empty() ? path : fs::u8path(folder) / path;
}

// The path the file streams open: UTF-8, as every name the program keeps.
std::string StreamPath(const fs::path& path)
{
    return path.u8string();
}

// Only regular files are packed: a device or a pipe would never end, a folder is named
// with a trailing separator. A symbolic link counts as the file it points to.
int64_t CheckRegularFile(const TManifest& manifest, int line, const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        throw EManifestError(manifest.fileName, line,
                             "cannot read " + path.u8string() + ": " + (error ? error.message() : "it does not exist"));
    if (fs::is_directory(status))
        throw EManifestError(manifest.fileName, line,
                             path.u8string() + " is a folder; name a folder with a separator at its end (" +
                                 path.u8string() + "/) to take its files");
    if (!fs::is_regular_file(status))
        throw EManifestError(manifest.fileName, line,
                             path.u8string() + " is not a regular file (a device, pipe or socket); only files are packed");
    const uintmax_t size = fs::file_size(path, error);
    if (error)
        throw EManifestError(manifest.fileName, line, "cannot read " + path.u8string() + ": " + error.message());
    if (size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max()))
        throw EManifestError(manifest.fileName, line, path.u8string() + " is larger than 2 GB");
    return static_cast<int64_t>(size);
}

// A text the manifest names (a license, a component description), whole.
std::string ReadText(const TManifest& manifest, const TManifestPath& source, const std::string& folder)
{
    const fs::path path = SourcePath(folder, source.path);
    CheckRegularFile(manifest, source.line, path);
    try {
        return ReadTextFile(StreamPath(path), kMaxTextFile);
    } catch (const EError& error) {
        throw EManifestError(manifest.fileName, source.line, error.Message());
    }
}

// A DLL the manifest names, looked at now and read when its resource is written.
TPackFile DllFile(const TManifest& manifest, const TManifestPath& source, const std::string& folder)
{
    const fs::path path = SourcePath(folder, source.path);
    TPackFile file;
    file.name = source.path;
    file.sourceSize = CheckRegularFile(manifest, source.line, path);
    file.sourcePath = StreamPath(path);
    file.level = 6;
    return file;
}

// The vendor's icon, whole and checked: a file that is not an icon stops the build before
// anything is written.
std::vector<TIconImage> IconFile(const TManifest& manifest, const TManifestPath& source, const std::string& folder)
{
    const fs::path path = SourcePath(folder, source.path);
    CheckRegularFile(manifest, source.line, path);
    try {
        const std::string bytes = ReadTextFile(StreamPath(path), kMaxIconFile);
        return ParseIconFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), path.u8string());
    } catch (const EError& error) {
        throw EManifestError(manifest.fileName, source.line, error.Message());
    }
}

// A WebFile is published for the component setup to download and open: one it could not
// read as a storage file would never install.
void CheckWebFile(const TManifest& manifest, int line, const fs::path& path)
{
    std::string problem;
    try {
        problem = StorageFileProblem(StreamPath(path));
    } catch (const EError& error) {
        throw EManifestError(manifest.fileName, line, "cannot read the WebFile " + path.u8string() + ": " + error.Message());
    }
    if (!problem.empty())
        throw EManifestError(manifest.fileName, line, "the WebFile " + path.u8string() + " " + problem);
}

// "WebFile = PATH" in a component's section names the storage file the vendor publishes:
// the line becomes its "WebSize" and "WebSHA256", so the description always matches the file.
void ResolveComponentWebFiles(TManifest& manifest, const std::string& folder)
{
    const auto Trim = [](const std::string& text) { return TrimIf(text, [](char c) { return c == ' ' || c == '\t'; }); };
    TStringList& lines = manifest.content.header.ComponentInfLines;
    std::vector<TLineOrigin>& origins = manifest.componentInfOrigins;
    origins.resize(static_cast<size_t>(lines.Count()));
    std::string section;
    std::set<std::string> givenSizes;
    std::map<std::string, int> fromFiles;  // section -> the line of its WebFile
    for (int i = 0; i < lines.Count(); ++i) {
        const int line = origins[static_cast<size_t>(i)].line;
        const std::string text = Trim(lines[i]);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            section = UpperCase(Trim(text.substr(1, text.size() - 2)));
            continue;
        }
        const size_t equals = text.find('=');
        const std::string key = UpperCase(Trim(text.substr(0, equals)));
        if (equals == std::string::npos)
            continue;
        if (key == "WEBSIZE" || key == "WEBSHA256")
            givenSizes.insert(section);
        if (key != "WEBFILE")
            continue;
        fromFiles.emplace(section, line);
        // The line is in the package's code page by now; the path is the vendor's text.
        const fs::path path = SourcePath(folder, manifest.codePage->Utf8Text(Trim(text.substr(equals + 1))));
        std::error_code error;
        if (fs::exists(path, error) && !fs::is_regular_file(path, error))
            throw EManifestError(manifest.fileName, line, "the WebFile " + path.u8string() + " is not a regular file");
        TSha256 hash;
        int64_t size = 0;
        const std::string stream = StreamPath(path);
        const bool read = static_cast<bool>(ReadFileBlocks(stream, [&](const char* data, size_t got) {
            size += static_cast<int64_t>(got);
            if (size <= std::numeric_limits<int32_t>::max())
                hash.Update(data, got);
        }));
        if (!read)
            throw EManifestError(manifest.fileName, line,
                                 "cannot read the WebFile " + path.u8string() + ": " + TakeError().Message);
        if (size > std::numeric_limits<int32_t>::max())
            throw EManifestError(manifest.fileName, line, path.u8string() + " is larger than 2 GB");
        CheckWebFile(manifest, line, path);
        lines[i] = "WebSize=" + std::to_string(size);
        lines.Insert(i + 1, "WebSHA256=" + DigestHex(hash.Finish()));
        origins.insert(origins.begin() + i + 1, origins[static_cast<size_t>(i)]);
        ++i;
    }
    for (const auto& [name, line] : fromFiles)
        if (givenSizes.count(name))
            throw EManifestError(manifest.fileName, line,
                                 "the component section [" + name + "] gives WebSize or WebSHA256 and a WebFile; the "
                                 "WebFile gives both");
}

// The file this build writes, or the unfinished one beside it, when path is it (through
// any name or link), else "": taken from a folder, it would put the last build (or a
// half-written file) into this one.
std::string BuildOutputOf(const TManifest& manifest, const fs::path& path)
{
    if (manifest.output.empty())
        return std::string();
    for (const std::string& output : {manifest.output, PartFile(manifest.output)}) {
        std::error_code error;
        if (fs::equivalent(path, fs::u8path(output), error))
            return output;
    }
    return std::string();
}

// The most links to folders one error names; the count tells the rest.
constexpr size_t kLinksNamed = 20;

// The refusal of a walk that met links to folders without --follow-links: all of them, so
// that one run tells the vendor everything to look at.
std::string FolderLinksProblem(const std::vector<std::string>& links)
{
    std::string text = links.size() == 1 ? "a link to a folder is not followed: " + links[0]
                                         : Format("%d links to folders are not followed:", static_cast<int>(links.size()));
    if (links.size() > 1)
        for (size_t i = 0; i < links.size() && i < kLinksNamed; ++i)
            text += "\n  " + links[i];
    if (links.size() > kLinksNamed)
        text += Format("\n  and %d more", static_cast<int>(links.size() - kLinksNamed));
    return text + "\n(build with --follow-links to pack the files they lead to)";
}

// The files below a folder, in a fixed order, with their names relative to it. Names come
// from the walk itself, never from where a link points; links to files are packed as the
// files. Links to folders are followed only when the manifest says so (they could lead out
// of the folder); a link that leads back into a folder the walk is in would never end and
// is refused.
std::vector<std::pair<std::string, fs::path>> FolderFiles(TManifest& manifest, const TManifestFile& item,
                                                          const fs::path& folder)
{
    std::vector<std::pair<std::string, fs::path>> files;
    std::vector<std::string> folderLinks;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw EManifestError(manifest.fileName, item.line, folder.u8string() + " is not a folder");
    const auto options = manifest.followLinks ? fs::directory_options::follow_directory_symlink
                                              : fs::directory_options::none;
    // The folders the walk is in, as the file system resolves them, the outermost first.
    std::vector<fs::path> walkedInto{fs::canonical(folder, error)};
    fs::recursive_directory_iterator it(folder, options, error), end;
    for (; !error && it != end; it.increment(error)) {
        const bool link = it->is_symlink(error);
        if (it->is_directory(error)) {
            if (link && !manifest.followLinks) {
                folderLinks.push_back(it->path().u8string());
                it.disable_recursion_pending();
                continue;
            }
            walkedInto.resize(static_cast<size_t>(it.depth()) + 1);
            fs::path resolved = fs::canonical(it->path(), error);
            if (error)
                break;
            if (std::find(walkedInto.begin(), walkedInto.end(), resolved) != walkedInto.end())
                throw EManifestError(manifest.fileName, item.line,
                                     it->path().u8string() + " is a link to " + resolved.u8string() +
                                         ", a folder it lies in: following it would never end");
            walkedInto.push_back(std::move(resolved));
            continue;
        }
        const std::string output = BuildOutputOf(manifest, it->path());
        if (!output.empty()) {
            manifest.leftOut.push_back({it->path().u8string(), output});
            continue;
        }
        CheckRegularFile(manifest, item.line, it->path());
        // The name as UTF-8 on every system (Windows gives UTF-16), then in the package's code page.
        const std::string relative = it->path().lexically_relative(folder).generic_u8string();
        // Linux lets a name hold '\', which Windows reads as a folder's end.
        if (relative.find('\\') != std::string::npos)
            throw EManifestError(manifest.fileName, item.line,
                                 it->path().u8string() + ": a backslash cannot be part of a file name on Windows, where "
                                                         "it separates folders; rename the file or its folder");
        std::string name = PackageText(manifest, item.line, it->path().u8string(), relative);
        std::replace(name.begin(), name.end(), '/', '\\');
        files.emplace_back(name, it->path());
    }
    if (error)
        throw EManifestError(manifest.fileName, item.line,
                             "cannot list " + (it == end ? folder : it->path()).u8string() + ": " + error.message());
    std::sort(folderLinks.begin(), folderLinks.end());
    if (!folderLinks.empty())
        throw EManifestError(manifest.fileName, item.line, FolderLinksProblem(folderLinks));
    if (files.empty())
        throw EManifestError(manifest.fileName, item.line, folder.u8string() + " holds no files");
    std::sort(files.begin(), files.end());
    return files;
}

// Line breaks of a text file become the two-character escape the message table uses.
std::string EscapeLineBreaks(const std::string& text)
{
    TStringList lines;
    lines.SetText(text);
    std::string escaped;
    for (int i = 0; i < lines.Count(); ++i)
        escaped += (i ? "\\n" : "") + lines[i];
    return escaped;
}

}  // namespace

void LoadManifestFiles(TManifest& manifest, const std::string& folder)
{
    TPackageContent& content = manifest.content;
    TYBHeaderSL& header = content.header;
    // The setup program refuses such a product name before it installs anything.
    if ((header.Flags & pfUninstall) && content.messages.size() > msgProductName) {
        const std::string product = manifest.codePage->Utf8Text(content.messages[msgProductName]);
        const std::string refusal = ProductNameRefusal(product);
        if (!refusal.empty())
            throw EManifestError(manifest.fileName, 0,
                                 "the product name \"" + product + "\" cannot name the uninstall registration: " + refusal);
    }
    content.files.clear();
    TTargetNames taken(manifest);
    for (const TManifestFile& item : manifest.files) {
        const fs::path source = SourcePath(folder, item.source);
        std::vector<std::pair<std::string, fs::path>> found;
        if (item.folder) {
            for (auto& [name, path] : FolderFiles(manifest, item, source))
                found.emplace_back(item.target.empty() ? name : item.target + "\\" + name, path);
        } else {
            found.emplace_back(item.target, source);
        }
        for (const auto& [name, path] : found) {
            CheckEntryName(manifest, item.line, name);
            taken.Add({name, path, item.line, item.folderIndex});
            TPackFile file;
            file.name = name;
            file.sourceSize = CheckRegularFile(manifest, item.line, path);
            file.sourcePath = StreamPath(path);
            file.compress = item.compress;
            file.level = item.level;
            file.folderIndex = item.folderIndex;
            content.files.push_back(std::move(file));
        }
    }
    if (content.files.size() > 32767)
        throw EManifestError(manifest.fileName, 0, std::to_string(content.files.size()) + " files; a package holds at most 32767");

    if (!manifest.setupInfName.empty()) {
        std::string wanted = manifest.setupInfName;
        std::replace(wanted.begin(), wanted.end(), '/', '\\');
        const std::u16string wantedKey = TargetNameKey(manifest, wanted);
        int index = -1;
        for (size_t i = 0; i < content.files.size(); ++i)
            if (TargetNameKey(manifest, content.files[i].name) == wantedKey) {
                if (index >= 0)
                    throw EManifestError(manifest.fileName, manifest.setupInfLine,
                                         "SetupInf " + manifest.codePage->Utf8Text(wanted) + " names more than one file; give SetupInfIndex");
                index = static_cast<int>(i);
            }
        if (index < 0)
            throw EManifestError(manifest.fileName, manifest.setupInfLine, "SetupInf " + manifest.codePage->Utf8Text(wanted) + " is not among the files");
        header.SetupInfIndex = static_cast<int16_t>(index);
    } else if (header.SetupInfIndex >= static_cast<int>(content.files.size())) {
        throw EManifestError(manifest.fileName, manifest.setupInfLine,
                             Format("SetupInfIndex %d names no file (the package holds %d)", header.SetupInfIndex,
                                    static_cast<int>(content.files.size())));
    }

    if (manifest.licenseFile.Given()) {
        if (!content.messages[msgLicense].empty())
            throw EManifestError(manifest.fileName, manifest.licenseFile.line, "give License or LicenseFile, not both");
        const TManifestPath& license = manifest.licenseFile;
        content.messages[msgLicense] =
            EscapeLineBreaks(PackageText(manifest, license.line, license.path, ReadText(manifest, license, folder)));
    }
    manifest.componentInfOrigins.resize(static_cast<size_t>(header.ComponentInfLines.Count()));
    if (manifest.componentInf.Given()) {
        TStringList lines;
        const TManifestPath& inf = manifest.componentInf;
        lines.SetText(PackageText(manifest, inf.line, inf.path, ReadText(manifest, inf, folder)));
        for (int i = 0; i < lines.Count(); ++i) {
            // The package stores each line with a 16-bit length.
            if (lines[i].size() > 65535)
                throw EManifestError(manifest.fileName, manifest.componentInf.line,
                                     Format("line %d of %s is %s bytes long; at most 65535 fit", i + 1,
                                            manifest.componentInf.path.c_str(),
                                            std::to_string(lines[i].size()).c_str()));
            header.ComponentInfLines.Add(lines[i]);
            manifest.componentInfOrigins.push_back({manifest.componentInf.line, i + 1});
        }
    }
    ResolveComponentWebFiles(manifest, folder);
    if (header.ComponentInfLines.Count() > 65535)
        throw EManifestError(manifest.fileName, manifest.componentInf.line, "more than 65535 component lines");
    CheckComponentDescription(manifest);
    if (manifest.dialogs.Given())
        manifest.dialogsFile = DllFile(manifest, manifest.dialogs, folder);
    if (manifest.clientDll.Given())
        manifest.clientDllFile = DllFile(manifest, manifest.clientDll, folder);
    if (manifest.icon.Given())
        manifest.vendor.icon = IconFile(manifest, manifest.icon, folder);
    size_t table = 0;
    for (const std::string& line : content.messages)
        table += line.size() + 2;
    if (table > 65535)
        throw EManifestError(manifest.fileName, 0,
                             "the messages take " + std::to_string(table) + " bytes; at most 65535 fit (is the license too long?)");
}

std::vector<TNewResource> PackageResources(TManifest& manifest)
{
    std::vector<TNewResource> resources;
    resources.push_back({"YB_STORAGE", [&manifest](TStream& output) { WritePackage(manifest.content, output); }});
    // A DLL is one zlib stream, compressed as it is read.
    const auto dll = [](const TPackFile& file) {
        return [&file](TStream& output) { DeflateFileTo(file, 6, output); };
    };
    if (manifest.dialogs.Given())
        resources.push_back({"DIALOGS", dll(manifest.dialogsFile)});
    if (manifest.clientDll.Given())
        resources.push_back({"CLIENT_DLL", dll(manifest.clientDllFile)});
    return resources;
}

std::vector<TRcData> BuildResources(TManifest& manifest)
{
    std::vector<TRcData> resources;
    for (const TNewResource& resource : PackageResources(manifest)) {
        TMemoryStream stream;
        resource.write(stream);
        resources.push_back({resource.name, stream.Bytes()});
    }
    return resources;
}

std::unique_ptr<TManifest> LoadManifest(const std::string& path, const std::string& output, bool followLinks,
                                        uint32_t codePage)
{
    std::string text;
    try {
        text = ReadTextFile(path, kMaxTextFile);
    } catch (const EError& error) {
        throw EManifestError(path, 0, "cannot read the manifest: " + error.Message());
    }
    std::unique_ptr<TManifest> manifest = ParseManifest(text, path, codePage);
    manifest->output = output;
    manifest->followLinks = followLinks;
    LoadManifestFiles(*manifest, fs::u8path(path).parent_path().u8string());
    return manifest;
}

namespace {

// What a manifest gives for uninstall support, as examples/full does: the registration, every
// file of the chosen folder recorded, the information file in the maker's folder (the product
// folder is the user's choice, which no path macro names), and the uninstaller as the shared
// component whose storage file travels beside the setup program.
void AddUninstallSupport(TYBHeaderSL& header)
{
    header.Flags |= pfUninstall;
    header.FolderMask |= kChosenFolderUninstallBit;
    header.UninstallDir = kUninstallInfoFolder;
    header.Components.Add(kUninstallerComponent);
    header.ComponentInfLines.Add(std::string("[") + kUninstallerComponent + "]");
    header.ComponentInfLines.Add("Description=The uninstaller that the list of installed programs starts");
    header.ComponentInfLines.Add(std::string("LocalAddress=<ThisDir>\\") + kUninstallerStorageName);
    header.ComponentInfLines.Add("FileCount=1");
    header.ComponentInfLines.Add("File1=<CommonFilesDir>\\Orvelt\\qxUninst.exe," QX_UNINST_VERSION_TEXT);
}

// The options a manifest gives as ExecutionLevel, Icon and [Version], with its checks.
void SetFolderVendor(const TFolderOptions& options, TManifest& manifest)
{
    TVendorIdentity& vendor = manifest.vendor;
    const auto fail = [&options](const std::string& text) { throw EManifestError(options.folder, 0, text); };
    if (!options.executionLevel.empty()) {
        if (!ParseExecutionLevel(options.executionLevel, vendor.level))
            fail("--execution-level " + options.executionLevel + " is not admin, highest or user");
        vendor.levelGiven = true;
    }
    for (const std::string& pair : options.versionInfo) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            fail("--version-info takes KEY=VALUE, not " + pair);
        try {
            SetVersionValue(vendor.version, pair.substr(0, equals), pair.substr(equals + 1));
        } catch (const EError& error) {
            fail("--version-info: " + error.Message());
        }
    }
    if (!options.versionInfo.empty()) {
        const std::string missing = MissingVersionKeys(vendor.version);
        if (!missing.empty())
            fail("--version-info lacks " + missing);
        vendor.hasVersion = true;
    }
    if (!options.icon.empty())
        manifest.icon = {options.icon, 0};
}

}  // namespace

std::unique_ptr<TManifest> FolderManifest(const TFolderOptions& options)
{
    std::unique_ptr<TManifest> manifest = ParseManifest("", options.folder, options.codePage);
    TPackageContent& content = manifest->content;
    if (options.product.empty())
        throw EManifestError(options.folder, 0, "the product needs a name (--product)");
    // The options given on the command line go into the package as a manifest's texts do.
    content.messages[msgProductName] =
        PackageText(*manifest, 0, "--product \"" + options.product + "\"", options.product);
    const std::string password = PackageText(*manifest, 0, "the password", options.password);
    if (password.size() > static_cast<size_t>(kCheckBlockSize))
        throw EManifestError(options.folder, 0,
                             Format("the password is %d bytes long; at most %d fit",
                                    static_cast<int>(password.size()), kCheckBlockSize));
    content.password = password;
    if (options.silent)
        content.header.Flags |= pfSilent;
    if (!options.targetFolder.empty()) {
        content.header.DefaultFolder =
            PackageText(*manifest, 0, "--target-folder \"" + options.targetFolder + "\"", options.targetFolder);
        content.header.Flags |= pfDefaultFolder;
    }
    if (options.uninstall)
        AddUninstallSupport(content.header);
    SetFolderVendor(options, *manifest);
    TManifestFile files;
    files.source = options.folder;
    files.folder = true;
    manifest->files.push_back(files);
    manifest->output = options.output;
    manifest->followLinks = options.followLinks;
    LoadManifestFiles(*manifest, "");
    return manifest;
}

std::vector<TRcData> BuildFromManifestFile(const std::string& path)
{
    return BuildResources(*LoadManifest(path));
}
