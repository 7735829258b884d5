/*
 * Rebuilds a module around a new resource section and fixes what points past it. The constructor
 * reads the input, refuses layouts that cannot be rebuilt and keeps the resource tree; Remove may
 * then edit that tree before Write merges the new resources into it. Write streams front to back:
 * the old bytes before the section, a zeroed hole for the directory, the data, then the directory
 * into the hole, and the tail. Headers come last, since the sizes and shifts they need are known
 * only then, and the checksum after them. Patching moves the output's position, so appending needs
 * a seek to the end first.
 */
#include "ResourceWriter.h"

#include <algorithm>

#include "ToolErrors.h"
#include "rtl/Text.h"

namespace {

constexpr uint32_t kDataAlignment = 8;  // of each resource's data
// Just under 2 GB (64 KB less). Addresses and sizes are held to it in 64 bits before they are
// narrowed to 32, so the casts lose nothing.
constexpr uint64_t kMaxImage = 0x7FFF0000;
constexpr uint32_t kDebugEntry = 28;
constexpr uint64_t kPageSize = 0x1000;

// Rounds up by whole division, so the alignment need not be a power of two but must not be zero. A
// multiple stays as it is: with 8, 13 gives 16 and 16 gives 16.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Goes through a 64 KB buffer, so memory use does not depend on the size of the range. It moves
// the input's position and writes at the output's current one; a count of zero copies nothing.
void CopyRange(TStream& input, uint64_t from, uint64_t count, TStream& output)
{
    std::vector<uint8_t> buffer(1 << 16);
    Check(input.SetPosition(static_cast<int64_t>(from)));
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<uint64_t>(count, buffer.size()));
        Check(input.ReadBuffer(buffer.data(), piece));
        Check(output.WriteBuffer(buffer.data(), piece));
        count -= static_cast<uint64_t>(piece);
    }
}

void WriteZeros(TStream& output, uint64_t count)
{
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<uint64_t>(count, sizeof zeros));
        Check(output.WriteBuffer(zeros, piece));
        count -= static_cast<uint64_t>(piece);
    }
}

// Aligns the position in the file, not in the section. The two agree here because the resource
// section is written from a page boundary, a multiple of 8.
void PadTo(TStream& output, uint64_t alignment)
{
    const uint64_t position = static_cast<uint64_t>(Check(output.Position()));
    WriteZeros(output, AlignUp(position, alignment) - position);
}

// Leaves the position just after the patched field, so whoever appends next must seek to the end.
void PatchU32(TStream& output, uint64_t at, uint32_t value)
{
    Check(output.SetPosition(static_cast<int64_t>(at)));
    Check(WriteUInt32(output, value));
}

}  // namespace

// RCDATA names are upper-cased before they become a key, so names that differ only in case mean
// one resource. Other types use the key as given, and their name serves only for messages.
TResourceKey TNewResource::Key() const
{
    return type == kRtRcData ? TResourceKey::Name(UpperCase(name)) : key;
}

// Each writer refers to its element of the given vector instead of copying the bytes, so that
// vector must stay alive and unchanged until the module is written.
std::vector<TNewResource> NewResources(const std::vector<TRcData>& resources)
{
    std::vector<TNewResource> result;
    for (const TRcData& resource : resources)
        result.push_back({resource.name, [&resource](TStream& output) {
                              Check(output.WriteBuffer(resource.data.data(), static_cast<int32_t>(resource.data.size())));
                          }});
    return result;
}

// The initializers run in the order the class declares its members: reader_ must exist before
// image_ is read through it.
TModuleRewriter::TModuleRewriter(TStream& input, const TRewriteOptions& options)
    : input_(input), reader_(input), image_(ReadPeImage(reader_)), options_(options)
{
    const TPeDirectory certificates = image_.Directory(kCertificateDirectory);
    signed_ = certificates.size != 0;
    if (signed_ && !options.stripSignature)
        throw EError("it is signed, and its signature would not cover the package: pack the unsigned program first "
                     "and sign the result, or give --strip-signature to drop the signature");
    // The certificate directory holds a file offset, unlike the other directories, which hold
    // memory addresses. CopyTail subtracts it from unsigned positions, which works only for a
    // table behind the resource section and inside the file.
    if (signed_ && (certificates.address < image_.RawEnd() ||
                    uint64_t(certificates.address) + certificates.size > image_.fileSize))
        RaiseDamaged("the certificate table does not lie after the sections");

    const TPeDirectory resources = image_.Directory(kResourceDirectory);
    const int section = resources.size ? image_.SectionOf(resources.address) : -1;
    if (section < 0)
        throw EError("it has no resource section (the setup program always has one)");
    rsrc_ = static_cast<size_t>(section);
    const TPeSection& s = image_.sections[rsrc_];
    // Write puts the new directory at the very start of the section and leaves the section's
    // address alone, so the old directory must start there too.
    if (resources.address != s.virtualAddress || s.rawSize == 0)
        throw EError("its resource directory does not start a section of its own, which this writer cannot rebuild");
    // Only the leaves of the tree are carried over into the new section. Another directory's data
    // in there would be lost while its header entry still pointed at it.
    for (int i = 0; i < static_cast<int>(image_.directories.size()); ++i) {
        const TPeDirectory d = image_.Directory(i);
        if (i != kResourceDirectory && i != kCertificateDirectory && d.size && image_.SectionOf(d.address) == section)
            throw EError(Format("data directory %d lies inside the resource section, which this writer cannot rebuild", i));
    }
    tree_ = ReadResourceTree(reader_, image_);
    CheckFollowingSections();
}

// The sections after the resources move in memory when the resources grow. Only what the
// loader finds through the headers alone may move: the relocations, and discardable
// sections nothing points into.
void TModuleRewriter::CheckFollowingSections()
{
    const TPeDirectory relocations = image_.Directory(kRelocationDirectory);
    for (size_t i = rsrc_ + 1; i < image_.sections.size(); ++i) {
        const TPeSection& s = image_.sections[i];
        const bool holdsRelocations = relocations.size && image_.SectionOf(relocations.address) == static_cast<int>(i);
        // Only recorded, not raised: the obstacle matters when the following sections really have
        // to move, which Write knows once the new size is fixed. A later reason replaces an
        // earlier one.
        if (!holdsRelocations && !(s.characteristics & kSectionDiscardable))
            followersFixed_ = "section " + s.name + " follows the resources and cannot move";
        for (int d = 0; d < static_cast<int>(image_.directories.size()); ++d) {
            const TPeDirectory directory = image_.Directory(d);
            // Relocations and debug data may move because PatchHeaders shifts their directory
            // entries and PatchDebugDirectory the addresses inside the debug entries. The
            // certificate entry is skipped as it holds no memory address.
            if (d != kCertificateDirectory && d != kRelocationDirectory && d != kDebugDirectory && directory.size &&
                image_.SectionOf(directory.address) == static_cast<int>(i))
                followersFixed_ = Format("data directory %d lies in section %s after the resources", d, s.name.c_str());
        }
    }
    if (!relocations.size)
        return;
    // No page the relocations fix may lie in what moves.
    uint64_t at = image_.FileOffset(relocations.address, relocations.size, "the relocations");
    const uint64_t end = at + relocations.size;
    const uint32_t firstMoving = image_.sections[rsrc_].virtualAddress;
    // Each block starts with the page address and its own size, header included; a rest under 8
    // bytes cannot hold that header and ends the walk.
    while (end - at >= 8) {
        const uint32_t page = reader_.U32(at);
        const uint32_t blockSize = reader_.U32(at + 4);
        // A block of at least 8 bytes makes the loop advance, and one no longer than the rest
        // keeps at from passing end, where the unsigned difference would wrap.
        if (blockSize < 8 || blockSize > end - at)
            RaiseDamaged("a block of the relocations has a wrong size");
        if (page >= firstMoving)
            followersFixed_ = Format("the relocations fix the page at 0x%X, at or after the resources", page);
        at += blockSize;
    }
}

// For resources that lie in the source file, as it reads from their offset there. The size is
// checked before the buffer is allocated; exactly 65536 bytes still pass.
std::vector<uint8_t> TModuleRewriter::Bytes(const TResourceData& data)
{
    if (data.size > (64u << 10))
        throw EError(Format("a resource of %u bytes is larger than such a table ever is", data.size));
    std::vector<uint8_t> bytes(data.size);
    reader_.Read(data.sourceOffset, bytes.data(), bytes.size());
    return bytes;
}

// Edits only the tree in memory, so it takes effect when called before Write. A type or key that
// is not there changes nothing, and a resource handed to Write under the same key is put back.
void TModuleRewriter::Remove(uint32_t type, const TResourceKey& key)
{
    for (TResourceNode& table : tree_.children)
        if (table.key == TResourceKey::Id(type))
            table.children.erase(std::remove_if(table.children.begin(), table.children.end(),
                                                [&key](const TResourceNode& node) { return node.key == key; }),
                                 table.children.end());
}

void TModuleRewriter::Write(TStream& output, const std::vector<TNewResource>& resources)
{
    const TPeSection& s = image_.sections[rsrc_];
    for (size_t i = 0; i < resources.size(); ++i)
        SetResource(tree_, resources[i].type, resources[i].Key(), static_cast<int>(i));
    // These pointers lead into tree_, so the tree must not gain or lose nodes from here on; only
    // the sizes in the leaves are still filled in.
    const std::vector<TResourceData*> leaves = ResourceLeaves(tree_);
    const size_t directorySize = ResourceDirectorySize(tree_);

    // The resources begin on a page of the file, so that a loader can map them from the file
    // as they are instead of reading them all in (Wine does that for sections at other
    // offsets): the setup program reads its package's file data from the file, and the pages
    // of the package it never touches then take no memory.
    rawStart_ = AlignUp(s.rawOffset, kPageSize);
    CopyRange(input_, 0, s.rawOffset, output);
    WriteZeros(output, rawStart_ - s.rawOffset);
    // Holds the place of the directory, which cannot be written yet: it needs the address and size
    // of every leaf. Its own length is already known, so the data can follow directly.
    WriteZeros(output, directorySize);
    std::vector<uint32_t> dataRva(leaves.size());
    // Pads, then records the address where a leaf's data begins. With the section at 0x8000 in
    // memory and the data 0x120 bytes into it, the leaf gets 0x8120.
    const auto startData = [&](size_t leaf) {
        PadTo(output, kDataAlignment);
        const uint64_t inSection = static_cast<uint64_t>(Check(output.Position())) - rawStart_;
        if (s.virtualAddress + inSection > kMaxImage)
            throw EError("the resources are too large for a module");
        dataRva[leaf] = s.virtualAddress + static_cast<uint32_t>(inSection);
    };
    // The module's own resources go first, in tree order; the new ones follow in the order given.
    // dataRva is indexed by leaf, so the directory comes out right whatever the order of the data.
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (leaves[i]->newIndex >= 0)
            continue;
        startData(i);
        CopyRange(input_, leaves[i]->sourceOffset, leaves[i]->size, output);
    }
    for (size_t n = 0; n < resources.size(); ++n) {
        // When two resources share a type and key, the second takes over the leaf of the first.
        // The first one's index is then found nowhere, which is how the duplicate shows.
        const auto leaf = std::find_if(leaves.begin(), leaves.end(),
                                       [n](const TResourceData* d) { return d->newIndex == static_cast<int>(n); });
        if (leaf == leaves.end())
            throw EError("the resource " + resources[n].name + " is given twice");
        const size_t i = static_cast<size_t>(leaf - leaves.begin());
        startData(i);
        const int64_t start = Check(output.Position());
        resources[n].write(output);
        // A writer may have sought back within its bytes, so the size is measured from the end of
        // the output and not from where the writer stopped.
        Check(output.Seek(0, soEnd));
        const uint64_t size = static_cast<uint64_t>(Check(output.Position()) - start);
        if (size > kMaxImage)
            throw EError("the resource " + resources[n].name + " is too large for a module");
        leaves[i]->size = static_cast<uint32_t>(size);
    }
    // A few zero bytes after the last resource: some readers (objdump among them) stop
    // listing the directory at a resource that reaches the section's end.
    PadTo(output, kDataAlignment);
    WriteZeros(output, kDataAlignment);
    // If the data ends 0x1235 bytes into the section, padding and the extra zeros bring the
    // content to 0x1240; with a file alignment of 0x200 the raw size becomes 0x1400.
    const uint64_t contentSize = static_cast<uint64_t>(Check(output.Position())) - rawStart_;
    const uint64_t rawSize = AlignUp(contentSize, image_.fileAlignment);
    if (s.virtualAddress + rawSize > kMaxImage)
        throw EError("the resources are too large for a module");
    WriteZeros(output, rawSize - contentSize);
    // Has to wait until every address in dataRva and every new leaf's size is set. It fills the
    // zeroed hole, and the seek after it returns to the end for the tail.
    const std::vector<uint8_t> directory = ResourceDirectoryBytes(tree_, dataRva);
    Check(output.SetPosition(static_cast<int64_t>(rawStart_)));
    Check(output.WriteBuffer(directory.data(), static_cast<int32_t>(directory.size())));
    Check(output.Seek(0, soEnd));

    TPeSection grown = s;
    grown.virtualSize = static_cast<uint32_t>(contentSize);
    // Signed, as a smaller section draws the following ones back. When both ends come out equal
    // nothing moves in memory, and a recorded obstacle does no harm.
    const int64_t virtualShift = static_cast<int64_t>(grown.VirtualEnd(image_.sectionAlignment)) -
                                 static_cast<int64_t>(s.VirtualEnd(image_.sectionAlignment));
    if (virtualShift != 0 && !followersFixed_.empty() && rsrc_ + 1 < image_.sections.size())
        throw EError("the resources would outgrow their section, and " + followersFixed_);
    CopyTail(output);
    PatchHeaders(output, static_cast<uint32_t>(contentSize), static_cast<uint32_t>(rawSize), virtualShift);
}

// Everything after the old resource section, in its order: the sections after it, the
// gaps, the overlay; without the certificate table when the signature is stripped.
void TModuleRewriter::CopyTail(TStream& output)
{
    const TPeSection& s = image_.sections[rsrc_];
    const uint64_t from = uint64_t(s.rawOffset) + s.rawSize;
    const TPeDirectory certificates = image_.Directory(kCertificateDirectory);
    if (signed_) {
        CopyRange(input_, from, certificates.address - from, output);
        // Bytes behind the certificate table are kept; only the table itself is left out.
        const uint64_t after = uint64_t(certificates.address) + certificates.size;
        CopyRange(input_, after, image_.fileSize - after, output);
    } else {
        CopyRange(input_, from, image_.fileSize - from, output);
    }
}

// Expects the whole file in output already. It takes old values from image_ and patches the header
// copy that Write placed at the same offsets.
void TModuleRewriter::PatchHeaders(TStream& output, uint32_t contentSize, uint32_t rawSize, int64_t virtualShift)
{
    const TPeSection& s = image_.sections[rsrc_];
    const uint64_t oldRawEnd = uint64_t(s.rawOffset) + s.rawSize;
    // What followed the old resources moves by the growth and the page alignment.
    const int64_t rawShift = int64_t(rawStart_ + rawSize) - int64_t(oldRawEnd);
    // Say the old section was 0x600 bytes at 0x5400, ending at 0x5A00, and the new one is 0x1400
    // bytes at 0x6000, ending at 0x7400. The shift is 0x1A00, so offset 0x5A00 becomes 0x7400
    // while 0x400 stays.
    const auto shiftedFile = [&](uint32_t offset) {
        return offset >= oldRawEnd ? static_cast<uint32_t>(offset + rawShift) : offset;
    };
    // SectionOf is negative for an address in no section. The index is cast to int so that this
    // compares as smaller and the address stays put; an unsigned comparison would make it move.
    const auto movesInMemory = [&](uint32_t rva) {
        const int section = image_.SectionOf(rva);
        return section > static_cast<int>(rsrc_);
    };

    PatchU32(output, image_.SectionField(rsrc_) + 8, contentSize);
    PatchU32(output, image_.SectionField(rsrc_) + 16, rawSize);
    PatchU32(output, image_.SectionField(rsrc_) + 20, static_cast<uint32_t>(rawStart_));
    uint64_t imageEnd = 0;
    for (size_t i = 0; i < image_.sections.size(); ++i) {
        TPeSection moved = image_.sections[i];
        if (i == rsrc_) {
            moved.virtualSize = contentSize;
        } else if (i > rsrc_) {
            moved.virtualAddress = static_cast<uint32_t>(moved.virtualAddress + virtualShift);
            PatchU32(output, image_.SectionField(i) + 12, moved.virtualAddress);
            // A section without bytes in the file has no file position to move, so its field is
            // left as it was.
            if (moved.rawSize)
                PatchU32(output, image_.SectionField(i) + 20, shiftedFile(moved.rawOffset));
        }
        // Takes the highest end over all sections, using their new addresses and the new resource
        // size.
        imageEnd = std::max(imageEnd, moved.VirtualEnd(image_.sectionAlignment));
    }
    if (imageEnd > kMaxImage)
        throw EError("the module would be larger than 2 GB");
    PatchU32(output, image_.SizeOfImageField(), static_cast<uint32_t>(imageEnd));
    PatchU32(output, image_.InitializedDataField(),
           static_cast<uint32_t>(image_.sizeOfInitializedData + rawSize - s.rawSize));
    if (image_.symbolTableOffset)
        PatchU32(output, image_.SymbolTableField(), shiftedFile(image_.symbolTableOffset));
    for (int d = 0; d < static_cast<int>(image_.directories.size()); ++d) {
        const TPeDirectory directory = image_.Directory(d);
        if (d == kResourceDirectory) {
            // The size covers the whole content, data included, not just the tables. The address
            // stays, because the section itself does not move in memory.
            PatchU32(output, image_.DirectoryField(d) + 4, contentSize);
        } else if (d == kCertificateDirectory) {
            if (signed_) {
                PatchU32(output, image_.DirectoryField(d), 0);
                PatchU32(output, image_.DirectoryField(d) + 4, 0);
            }
        } else if (directory.size && movesInMemory(directory.address)) {
            PatchU32(output, image_.DirectoryField(d), static_cast<uint32_t>(directory.address + virtualShift));
        }
    }
    PatchDebugDirectory(output, virtualShift, rawShift);
    if (options_.setTimeStamp)
        PatchU32(output, image_.TimeStampField(), options_.timeStamp);
    // The checksum covers the whole file, so this must follow every other patch, the time stamp
    // and debug entries included; a later change would make it wrong.
    PatchU32(output, image_.ChecksumField(), 0);
    Check(output.Seek(0, soEnd));
    const uint32_t checksum = PeChecksum(output, image_.ChecksumField());
    PatchU32(output, image_.ChecksumField(), checksum);
    Check(output.Seek(0, soEnd));
}

// Debug entries point at their data by file offset and by address; both follow the move.
void TModuleRewriter::PatchDebugDirectory(TStream& output, int64_t virtualShift, int64_t rawShift)
{
    const TPeDirectory debug = image_.Directory(kDebugDirectory);
    if (!debug.size)
        return;
    const TPeSection& s = image_.sections[rsrc_];
    const uint64_t oldRawEnd = uint64_t(s.rawOffset) + s.rawSize;
    const uint64_t at = image_.FileOffset(debug.address, debug.size, "the debug directory");
    // Entries are read at their old place in the input and patched at their new place in the
    // output, which differ when the directory lies behind the resources.
    const uint64_t newAt = at >= oldRawEnd ? static_cast<uint64_t>(int64_t(at) + rawShift) : at;
    // Steps through whole entries only: a size of 56 gives those at 0 and 28, and a shorter rest
    // is ignored.
    for (uint32_t i = 0; i + kDebugEntry <= debug.size; i += kDebugEntry) {
        const uint32_t address = reader_.U32(at + i + 20);
        const uint32_t pointer = reader_.U32(at + i + 24);
        if (address && image_.SectionOf(address) > static_cast<int>(rsrc_))
            PatchU32(output, newAt + i + 20, static_cast<uint32_t>(address + virtualShift));
        // Tested apart from the address, since debug data may lie outside all sections and have
        // only a file offset. A zero pointer is below the old end and stays zero.
        if (pointer >= oldRawEnd)
            PatchU32(output, newAt + i + 24, static_cast<uint32_t>(pointer + rawShift));
    }
}
