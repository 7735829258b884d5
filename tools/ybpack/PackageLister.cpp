#include "PackageLister.h"

#include "Manifest.h"
#include "PeResources.h"
#include "crypto/qxStream.h"
#include "ToolErrors.h"
#include "rtl/StringList.h"
#include "rtl/Text.h"
#include "setup/ybDecode.h"
#include "setup/ybHeader.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

namespace {

std::string FlagText(uint16_t flags)
{
    std::string text = Format("0x%04X", flags);
    for (const TFlagName& flag : FlagNames())
        if (flags & flag.mask)
            text += std::string(" ") + flag.name;
    return text;
}

void AddList(std::string& out, const char* title, const TStringList& list)
{
    out += Format("%s: %d\n", title, list.Count());
    for (const std::string& line : list)
        out += "  " + line + "\n";
}

}  // namespace

TPackageReport DescribePackage(const std::vector<uint8_t>& package, const std::string& password)
{
    TPackageReport report;
    std::string& out = report.text;
    TReadOnlyMemoryStream stream(package.data(), static_cast<int64_t>(package.size()));
    TYBHeaderSL header;
    // Reading a header sets the process's silent switch; a listing must not change it.
    const bool silent = SilentMode;
    const bool loaded = header.LoadFromStream(stream);
    SilentMode = silent;
    if (!loaded)
        throw EError("Invalid package: the header or the file table is damaged or cut short");
    std::string table;
    if (!ReadStreamString(stream, table)) {
        DiscardError();  // said in the listing's own words
        throw EError("Invalid package: the message table is cut short");
    }
    TStringList messages;
    messages.SetText(table);

    const bool encrypted = header.CheckLength > 0;
    out += "Package: " + std::to_string(package.size()) + " bytes\n";
    out += "Flags: " + FlagText(header.Flags) + "\n";
    std::string key;
    if (!encrypted) {
        out += "Password: none\n";
    } else if (password.empty()) {
        out += Format("Password: protected (check block of %d bytes); entries not checked without it\n",
                      header.CheckLength);
    } else if (PasswordMatchesCheckBlock(header.CheckBlock, kCheckBlockSize, header.CheckLength, password)) {
        out += "Password: protected; the given password matches\n";
        key = password;
    } else {
        out += "Password: protected; the given password does NOT match\n";
        ++report.problems;
    }

    out += Format("Files: %d\n", static_cast<int>(header.Files.size()));
    out += "  #     folder  size        stored      cipher      compressed  encrypted  check  name\n";
    int64_t position = stream.Position();
    for (size_t i = 0; i < header.Files.size(); ++i) {
        const TFileInfo& entry = *header.Files[i];
        std::string check = "-";
        if (entry.StoredSize > stream.Size() - position) {
            check = "CUT SHORT";
            ++report.problems;
        } else if (!encrypted || !key.empty()) {
            TReadOnlyMemoryStream data(package.data() + position, entry.StoredSize);
            TCountingStream sink;
            if (DecodeEntry(data, sink, key, entry)) {
                check = sink.Written() == entry.ExtractedSize ? "ok" : "SIZE";
            } else {
                DiscardError();  // the listing says DAMAGED
                check = "DAMAGED";
            }
            if (check != "ok")
                ++report.problems;
        }
        out += Format("  %-5d %-7d %-11d %-11d %-11d %-11s %-10s %-6s %s\n", static_cast<int>(i), entry.FolderIndex,
                      entry.ExtractedSize, entry.StoredSize, entry.CipherSize, entry.Compressed ? "yes" : "no",
                      encrypted ? "yes" : "no", check.c_str(), entry.Name.c_str());
        position += entry.StoredSize;
    }
    if (position != stream.Size()) {
        out += "Data: " + std::to_string(stream.Size() - position) + " bytes after the last entry's data\n";
        ++report.problems;
    }

    out += Format("TempFolderIndex: %d\n", header.TempFolderIndex);
    out += Format("SetupInfIndex: %d\n", header.SetupInfIndex);
    out += "DefaultFolder: " + header.DefaultFolder + "\n";
    out += "RunCommand: " + header.RunCommand + "\n";
    out += "RunParams: " + header.RunParams + "\n";
    AddList(out, "TargetFolders", header.TargetFolders);
    AddList(out, "EarlierProducts", header.EarlierProducts);
    out += Format("FolderMask: 0x%08X\n", header.FolderMask);
    out += "UninstallDir: " + header.UninstallDir + "\n";
    out += "UninstallIcon: " + header.UninstallIcon + "\n";
    out += "AfterUninstallCommand: " + header.AfterUninstallCommand + "\n";
    out += "AfterUninstallParams: " + header.AfterUninstallParams + "\n";
    AddList(out, "Components", header.Components);
    AddList(out, "ComponentInfLines", header.ComponentInfLines);
    out += Format("SetFileTime: %s\n", header.SetFileTime ? "yes" : "no");
    out += "FileTime: " + DateTimeText(header.FileTime) + "\n";
    out += Format("SelfCopy: %s\n", header.SelfCopy ? "yes" : "no");
    if (header.SelfCopy) {
        out += "SelfCopyPath: " + header.SelfCopyPath + "\n";
        out += "SelfCopyRegKey: " + header.SelfCopyRegKey + "\n";
    }
    out += Format("Messages: %d\n", messages.Count());
    for (int i = 0; i < messages.Count(); ++i)
        out += Format("  %-2d %-16s %s\n", i, MessageKey(i).c_str(), messages[i].c_str());
    if (messages.Count() < msgLineCount) {
        out += Format("  (%d lines are missing)\n", msgLineCount - messages.Count());
        ++report.problems;
    }
    return report;
}

TPackageReport DescribeFile(const std::vector<uint8_t>& file, const std::string& password)
{
    if (!LooksLikeModule(file))
        return DescribePackage(file, password);
    TResourceSpan span;
    if (!FindRcData(file, "YB_STORAGE", span))
        throw EError("The module holds no resource YB_STORAGE");
    const auto begin = file.begin() + static_cast<long>(span.offset);
    TPackageReport report = DescribePackage(std::vector<uint8_t>(begin, begin + static_cast<long>(span.size)), password);
    for (const char* name : {"DIALOGS", "CLIENT_DLL"}) {
        TResourceSpan dll;
        if (!FindRcData(file, name, dll))
            continue;
        TReadOnlyMemoryStream data(file.data() + dll.offset, static_cast<int64_t>(dll.size));
        TCountingStream sink;
        TFileInfo entry;
        entry.Compressed = true;
        std::string check = "ok";
        if (!DecodeEntry(data, sink, std::string(), entry)) {
            DiscardError();  // the listing says DAMAGED
            check = "DAMAGED";
            ++report.problems;
        }
        report.text += Format("Resource %s: %s bytes stored, %s bytes inflated, %s\n", name,
                              std::to_string(dll.size).c_str(), std::to_string(sink.Written()).c_str(), check.c_str());
    }
    return report;
}
