#include "setup/ybDecode.h"

#include <zlib.h>

#include "crypto/qxStream.h"

namespace {
constexpr int32_t kInflateInput = 65536;
}

TInflateStream::TInflateStream(TStream& source)
    : source_(source), zstream_(std::make_unique<z_stream_s>()), input_(new uint8_t[kInflateInput])
{
    if (inflateInit(zstream_.get()) != Z_OK)
        throw EDecompressionError("Decompression error: cannot start");
}

TInflateStream::~TInflateStream()
{
    inflateEnd(zstream_.get());
}

int32_t TInflateStream::Read(void* buffer, int32_t count)
{
    z_stream_s& z = *zstream_;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = count > 0 ? static_cast<uInt>(count) : 0;
    while (z.avail_out > 0 && !ended_) {
        if (z.avail_in == 0) {
            const int32_t got = source_.Read(input_.get(), kInflateInput);
            if (got <= 0)
                throw EDecompressionError("Decompression error: the data ends too early");
            z.next_in = input_.get();
            z.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK)
            throw EDecompressionError("Decompression error: the data is damaged");
    }
    const int32_t produced = count - static_cast<int32_t>(z.avail_out);
    delivered_ += produced;
    return produced;
}

int32_t TInflateStream::Write(const void*, int32_t)
{
    RaiseWriteNotSupported();
}

int64_t TInflateStream::Seek(int64_t offset, int origin)
{
    // Only the position can be asked for; inflation runs one way.
    if (offset == 0 && origin == soCurrent)
        return delivered_;
    throw EStreamError("Invalid stream operation");
}

bool DecodeEntry(TStream& source, TStream& destination, const std::string& password, const TFileInfo& entry)
{
    std::unique_ptr<TDeCryptStream> decrypted;
    TStream* outer = &source;
    if (!password.empty()) {
        // The plain length can never exceed the stored bytes; a table that says otherwise
        // would have the decryption run on, writing made-up bytes, up to 2 GB of them.
        if (entry.CipherSize > source.Size() - source.Position())
            throw EDecompressionError("The file's data is damaged: it is shorter than its table entry says");
        auto cipher = TBlowfish::Create();
        cipher->SetKey(password);
        decrypted = std::make_unique<TDeCryptStream>(std::move(cipher), source, entry.CipherSize);
        outer = decrypted.get();
    }
    std::unique_ptr<TInflateStream> inflated;
    if (entry.Compressed) {
        inflated = std::make_unique<TInflateStream>(*outer);
        outer = inflated.get();
    }
    CopyStreamData(*outer, destination);
    return true;
}
