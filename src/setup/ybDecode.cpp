#include "setup/ybDecode.h"

#include "crypto/qxStream.h"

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
    std::unique_ptr<TZDecompressionStream> inflated;
    if (entry.Compressed) {
        inflated = std::make_unique<TZDecompressionStream>(*outer);
        outer = inflated.get();
    }
    CopyStreamData(*outer, destination);
    return true;
}
