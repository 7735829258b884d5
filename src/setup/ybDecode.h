// Decoding one package entry: optional Blowfish decryption, then optional zlib inflation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "setup/ybHeader.h"

struct z_stream_s;

// Damaged or truncated compressed data.
class EDecompressionError : public EError {
public:
    using EError::EError;
};

// Reads the inflated form of the zlib stream that follows in source, taking the source in
// pieces of 65536 bytes. A stream that ends before its end marker raises instead of passing
// for a shorter file.
class TInflateStream : public TStream {
public:
    explicit TInflateStream(TStream& source);
    ~TInflateStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;

private:
    TStream& source_;
    std::unique_ptr<z_stream_s> zstream_;
    std::unique_ptr<uint8_t[]> input_;
    int64_t delivered_ = 0;
    bool ended_ = false;
};

// Copies the decoded entry from source to destination; every failure raises.
bool DecodeEntry(TStream& source, TStream& destination, const std::string& password, const TFileInfo& entry);
