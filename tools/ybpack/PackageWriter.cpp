/*
 * Packing goes over one seekable stream twice. A provisional head reserves its room, the encoded
 * files follow in list order, and the head is then rebuilt with the sizes now known and written
 * over the first. File data comes either from the threads of TParallelEncoder, held in memory, or
 * is encoded straight into the output when the encoder leaves a file to the writer. The header
 * inside the content carries the results between the two passes.
 */
#include "PackageWriter.h"

#include <cstring>

#include "ParallelEncoder.h"
#include "crypto/qxStream.h"
#include "ToolErrors.h"
#include "setup/ybTypes.h"

std::vector<std::string> DefaultMessages()
{
    // A text's position here is its line number in the message table, so unread lines stay as
    // empty strings to keep the later ones in place. The doubled backslash leaves a literal \n in
    // the text: a real line break would split the message and shift the lines after it.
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

namespace {

// Bytes of files the threads may encode ahead of the writer: what packing holds in memory.
// Their files are all held ones, deflated once.
constexpr int64_t kAheadBudget = kHeldFileSize;

}  // namespace

namespace {

// The header, the file table, the extension and the message table.
std::vector<uint8_t> PackageHead(TPackageContent& content)
{
    TMemoryStream stream;
    Check(content.header.SaveBase(stream));
    Check(content.header.SaveExtension(stream));
    std::string table;
    for (const std::string& line : content.messages)
        table += line + "\r\n";
    Check(WriteStreamString(stream, table));
    return stream.Bytes();
}

}  // namespace

void WritePackage(TPackageContent& content, TStream& output)
{
    TYBHeaderSL& header = content.header;
    // Rebuilding the entries from content.files lets the same content be packed again without
    // doubling its table.
    header.Files.clear();
    header.Flags = static_cast<uint16_t>(content.password.empty() ? header.Flags & ~pfEncrypted
                                                                  : header.Flags | pfEncrypted);
    // Cleared first, so that a check block left from an earlier password does not reach a package
    // without one.
    header.CheckLength = 0;
    std::memset(header.CheckBlock, 0, sizeof header.CheckBlock);
    if (!content.password.empty()) {
        const TPasswordCheckBlock check = MakePasswordCheck(content.password, kCheckBlockSize);
        header.CheckLength = static_cast<int16_t>(check.length);
        std::memcpy(header.CheckBlock, check.block.data(), kCheckBlockSize);
    }
    for (const TPackFile& file : content.files) {
        auto entry = std::make_unique<TFileInfo>();
        entry->Name = file.name;
        header.Files.push_back(std::move(entry));
    }
    // Every field of the table has a fixed width: the head takes the same room before and
    // after the sizes are known.
    const int64_t start = Check(output.Position());
    const std::vector<uint8_t> placeholder = PackageHead(content);
    Check(output.WriteBuffer(placeholder.data(), static_cast<int32_t>(placeholder.size())));
    const unsigned threads = content.threads >= 0 ? static_cast<unsigned>(content.threads)
                                                  : HardwareThreads();
    // The encoder keeps references to the files and the password, so neither may change during the
    // loop. If a write raises, its destructor still joins the threads.
    TParallelEncoder encoder(content.files, content.password, content.compressionLevel, threads, kAheadBudget);
    TPackObserver* observer = content.observer;
    for (size_t i = 0; i < content.files.size(); ++i) {
        const TPackFile& file = content.files[i];
        TFileInfo& entry = *header.Files[i];
        std::vector<uint8_t> stored;
        if (!encoder.Take(i, stored, entry)) {
            EncodeFileTo(file, content.password, content.compressionLevel, output, entry, observer);
            continue;
        }
        // The threads encode without an observer, so the start and the full size are reported here
        // together, in package order and on the writer's thread.
        if (observer) {
            observer->FileStarted(file);
            observer->BytesRead(entry.ExtractedSize);
        }
        Check(output.WriteBuffer(stored.data(), static_cast<int32_t>(stored.size())));
        if (observer)
            observer->FileDone(file, entry);
    }
    const int64_t end = Check(output.Position());
    const std::vector<uint8_t> head = PackageHead(content);
    // A head of another length would overwrite the first file's data or leave a gap before it.
    if (head.size() != placeholder.size())
        throw EError("Internal error: the package header changed its size");
    Check(output.SetPosition(start));
    Check(output.WriteBuffer(head.data(), static_cast<int32_t>(head.size())));
    Check(output.SetPosition(end));
    // Counted from start, which need not be 0: a package from 1000 to 5000 has a size of 4000.
    content.packageSize = end - start;
}

std::vector<uint8_t> BuildPackage(TPackageContent& content)
{
    TMemoryStream stream;
    WritePackage(content, stream);
    return stream.Bytes();
}
