#include "TargetNames.h"

#include "CodePage.h"
#include "rtl/CaseFold.h"
#include "rtl/Text.h"

namespace fs = std::filesystem;

namespace {

// The name as the setup program reads it from the package: in UTF-16, through the code page.
// Separators are found there, never in the bytes: in a double-byte code page a character's
// second byte may be the one of '\'.
std::u16string WideName(const TManifest& manifest, const std::string& name)
{
    std::u16string wide;
    if (!DecodeUtf8(manifest.codePage->Utf8Text(name), wide))
        wide.assign(name.begin(), name.end());  // not met: the code page's text is UTF-8
    return wide;
}

// The folder an entry goes to, as a sentence names it.
std::string TargetFolderText(const TManifest& manifest, int32_t folderIndex)
{
    const TStringList& folders = manifest.content.header.TargetFolders;
    if (folderIndex < 0)
        return "the folder chosen during setup";
    if (folderIndex < folders.Count())
        return Format("target folder %d (%s)", folderIndex, manifest.codePage->Utf8Text(folders[folderIndex]).c_str());
    return Format("target folder %d", folderIndex);
}

// A source as a message names it, with its line when that is not the line the message is for.
std::string SourceText(const TEntrySource& entry, const TEntrySource& reported)
{
    return entry.source.u8string() + (entry.line != reported.line ? Format(" (line %d)", entry.line) : "");
}

// Why two files cannot both be packed under their names into one folder: the second would
// overwrite the first when installed. Names both sources (with the line of the first when
// another).
std::string SameTargetProblem(const TManifest& manifest, const TEntrySource& first, const TEntrySource& second)
{
    const std::string where = TargetFolderText(manifest, second.folderIndex);
    const std::string firstName = manifest.codePage->Utf8Text(first.name);
    const std::string secondName = manifest.codePage->Utf8Text(second.name);
    std::error_code error;
    if (first.source == second.source || fs::equivalent(first.source, second.source, error))
        return Format("%s is packed twice as %s into %s%s", second.source.u8string().c_str(), secondName.c_str(),
                      where.c_str(), first.line != second.line ? Format(", also on line %d", first.line).c_str() : "");
    std::string problem = Format("%s and %s would both become %s in %s", SourceText(first, second).c_str(),
                                 second.source.u8string().c_str(), firstName.c_str(), where.c_str());
    if (first.name != second.name)
        problem += Format(": Windows file names ignore case, so %s and %s are one file", firstName.c_str(),
                          secondName.c_str());
    return problem;
}

// Why an entry cannot become a file where another needs a folder of that name: the setup
// program could make only one of them. reported is the entry the message is for.
std::string FileWhereFolderProblem(const TManifest& manifest, const TEntrySource& file, const TEntrySource& needsFolder,
                                   const std::u16string& folder, const TEntrySource& reported)
{
    const std::string fileName = manifest.codePage->Utf8Text(file.name);
    const std::string folderName = EncodeUtf8(folder);
    return Format("%s would become the file %s in %s, and %s needs a folder %s there: Windows file names ignore "
                  "case, so the file and the folder would have one name",
                  SourceText(file, reported).c_str(), fileName.c_str(),
                  TargetFolderText(manifest, file.folderIndex).c_str(), SourceText(needsFolder, reported).c_str(),
                  folderName.c_str());
}

}  // namespace

std::u16string TargetNameKey(const TManifest& manifest, const std::string& name)
{
    return FileNameKey(WideName(manifest, name));
}

void TTargetNames::Add(const TEntrySource& entry)
{
    const auto fail = [&](const std::string& problem) {
        throw EManifestError(manifest_.fileName, entry.line, problem);
    };
    const std::u16string name = WideName(manifest_, entry.name);
    const std::u16string key = FileNameKey(name);
    const auto file = files_.find({entry.folderIndex, key});
    if (file != files_.end())
        fail(SameTargetProblem(manifest_, file->second, entry));
    const auto folder = folders_.find({entry.folderIndex, key});
    if (folder != folders_.end())
        fail(FileWhereFolderProblem(manifest_, entry, folder->second.entry, folder->second.folder, entry));
    // Each folder on the way to the entry: no file may have its name, and it stays the folder
    // of the first entry that needs it.
    for (size_t at = name.find(u'\\'); at != std::u16string::npos; at = name.find(u'\\', at + 1)) {
        const TKey folderKey{entry.folderIndex, key.substr(0, at)};
        const auto taken = files_.find(folderKey);
        if (taken != files_.end())
            fail(FileWhereFolderProblem(manifest_, taken->second, entry, name.substr(0, at), entry));
        folders_.insert({folderKey, {entry, name.substr(0, at)}});
    }
    files_.insert({{entry.folderIndex, key}, entry});
}
