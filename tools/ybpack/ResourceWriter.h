// Writes a copy of a Windows module with RCDATA resources added or replaced, on any
// platform: the resource section is built again (the module's own resources kept as they
// are), the sections after it move along, and the headers and checksum follow.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PeFormat.h"
#include "PeResources.h"
#include "ResourceTree.h"

// A new resource (language neutral) whose bytes go straight into the module: write puts them
// at the stream's position and leaves the position after them. It may seek back within what
// it wrote, never before its start. It replaces the resource of its type and key in every
// language.
struct TNewResource {
    std::string name;  // of an RCDATA resource; else what messages call it
    std::function<void(TStream& output)> write;
    uint32_t type = kRtRcData;
    TResourceKey key{};  // of a resource of another type (an RCDATA resource goes by name)

    TResourceKey Key() const;
};

// The resources as new resources that copy their bytes.
std::vector<TNewResource> NewResources(const std::vector<TRcData>& resources);

struct TRewriteOptions {
    bool stripSignature = false;  // drop the certificate table of a signed module
    bool setTimeStamp = false;    // the header's time stamp becomes timeStamp (else kept)
    uint32_t timeStamp = 0;       // seconds since 1970
};

class TModuleRewriter {
public:
    // Reads and checks the module. Raises EError before anything is written when the module
    // is damaged, is signed (unless options.stripSignature), or has a layout the writer
    // cannot rebuild safely.
    TModuleRewriter(TStream& input, const TRewriteOptions& options);

    // Writes the module with the resources into output, an empty stream that can be read
    // back (for the checksum). Raises EError; output is then incomplete.
    void Write(TStream& output, const std::vector<TNewResource>& resources);

    bool Signed() const { return signed_; }
    // The module's resources as read.
    const TResourceNode& Resources() const { return tree_; }
    // The bytes of one of them (at most 64 KB: what a table of icons or a version needs).
    std::vector<uint8_t> Bytes(const TResourceData& data);
    // Leaves a resource out of the written module.
    void Remove(uint32_t type, const TResourceKey& key);

private:
    void CheckFollowingSections();
    void CopyTail(TStream& output);
    void PatchHeaders(TStream& output, uint32_t contentSize, uint32_t rawSize, int64_t virtualShift);
    void PatchDebugDirectory(TStream& output, int64_t virtualShift, int64_t rawShift);

    TStream& input_;
    TModuleReader reader_;
    TPeImage image_;
    TResourceNode tree_;
    size_t rsrc_ = 0;  // index of the resource section
    TRewriteOptions options_;
    bool signed_ = false;
    uint64_t rawStart_ = 0;  // where the written resource section begins in the file
    std::string followersFixed_;  // why the sections after the resources cannot move, if they cannot
};
