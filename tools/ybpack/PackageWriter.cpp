#include "PackageWriter.h"

#include <zlib.h>

#include <cstring>

#include "crypto/qxStream.h"
#include "rtl/Errors.h"
#include "setup/ybTypes.h"
#include "setup/ybUtils.h"

std::vector<std::string> DefaultMessages()
{
    return {
        "Setup",                                             // setup name
        "Product",                                           // product name
        "Welcome to <ProductName> Setup",                    // welcome caption
        "This will install <ProductName> on your computer.\\n\\nDo you want to continue?",
        "Please wait while setup installs the files...",     // progress text
        "Select Folder",                                     // folder dialog caption
        "Select the folder where setup will install the files:",
        "",                                                  // not read
        "Do you want to cancel setup?",                      // folder dialog cancelled
        "Password",                                          // password caption
        "This package is protected. Please enter the password:",
        "The password is not correct. Please try again.",
        "&Yes",
        "&No",
        "Cancel",
        "OK",
        "", "", "", "",                                      // not read
        "",                                                  // license text
        "Copy%d",                                            // numbered subfolder
    };
}

std::vector<uint8_t> CompressData(const std::vector<uint8_t>& data, int level)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw EError("Compression failed");
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeFile(const TPackFile& file, const std::string& password, int level, TFileInfo& entry)
{
    entry.Name = file.name;
    entry.Compressed = file.compress;
    entry.ExtractedSize = static_cast<int32_t>(file.data.size());
    entry.FolderIndex = file.folderIndex;
    std::vector<uint8_t> stored = file.compress ? CompressData(file.data, file.level >= 0 ? file.level : level) : file.data;
    entry.CipherSize = 0;
    if (!password.empty()) {
        entry.CipherSize = static_cast<int32_t>(stored.size());
        stored.resize((stored.size() + 7) / 8 * 8, 0);
        TBlowfish cipher;
        cipher.SetKey(password);
        cipher.Encrypt(stored.data(), static_cast<int32_t>(stored.size()));
    }
    entry.StoredSize = static_cast<int32_t>(stored.size());
    return stored;
}

std::vector<uint8_t> BuildPackage(TPackageContent& content)
{
    TYBHeaderSL& header = content.header;
    header.Files.clear();
    header.Flags = static_cast<uint16_t>(content.password.empty() ? header.Flags & ~pfEncrypted
                                                                  : header.Flags | pfEncrypted);
    header.CheckLength = 0;
    std::memset(header.CheckBlock, 0, sizeof header.CheckBlock);
    if (!content.password.empty()) {
        const TPasswordCheckBlock check = MakePasswordCheck(content.password, kCheckBlockSize);
        header.CheckLength = static_cast<int16_t>(check.length);
        std::memcpy(header.CheckBlock, check.block.data(), kCheckBlockSize);
    }

    std::vector<std::vector<uint8_t>> data;
    for (const TPackFile& file : content.files) {
        auto entry = std::make_unique<TFileInfo>();
        data.push_back(EncodeFile(file, content.password, content.compressionLevel, *entry));
        header.Files.push_back(std::move(entry));
    }

    TMemoryStream stream;
    header.SaveBase(stream);
    header.SaveExtension(stream);
    std::string table;
    for (const std::string& line : content.messages)
        table += line + "\r\n";
    WriteStreamString(stream, table);
    for (const std::vector<uint8_t>& bytes : data)
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return stream.Bytes();
}
