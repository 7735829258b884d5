// Decoding one package entry: optional Blowfish decryption, then optional zlib inflation
// (TZDecompressionStream, which fails with a decompression error for damaged or cut data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/qxStream.h"
#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "rtl/ZStreams.h"
#include "setup/ybHeader.h"

// Decodes entry after entry with one copy buffer, one inflate state and one keyed cipher:
// memory stays the same whatever the size and number of the entries, and an entry costs no
// allocation of its own. Reads the source in pieces, never the whole entry at once.
class TEntryDecoder {
public:
    explicit TEntryDecoder(const std::string& password);
    TEntryDecoder(const TEntryDecoder&) = delete;
    TEntryDecoder& operator=(const TEntryDecoder&) = delete;

    const std::string& Password() const { return password_; }
    // Copies the decoded entry from source (from where it stands to its end) to
    // destination.
    TStatus Decode(TStream& source, TStream& destination, const TFileInfo& entry);

private:
    std::string password_;
    std::unique_ptr<uint8_t[]> copyBuffer_;
    std::unique_ptr<TDeCryptStream> decrypter_;
    std::unique_ptr<TZDecompressionStream> inflater_;
};

// Copies the decoded entry from source to destination.
TStatus DecodeEntry(TStream& source, TStream& destination, const std::string& password, const TFileInfo& entry);
