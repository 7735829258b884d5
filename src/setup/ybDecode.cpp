#include "setup/ybDecode.h"

TEntryDecoder::TEntryDecoder(const std::string& password)
    : password_(password), copyBuffer_(new uint8_t[kCopyPieceSize])
{
}

TStatus TEntryDecoder::Decode(TStream& source, TStream& destination, const TFileInfo& entry)
{
    TStream* outer = &source;
    if (!password_.empty()) {
        // The plain length can never exceed the stored bytes; a table that says otherwise
        // would have the decryption run on, writing made-up bytes, up to 2 GB of them.
        const TResult<int64_t> stored = BytesLeft(source);
        YB_TRY(stored);
        if (entry.CipherSize > *stored)
            return Raise(TErrorKind::DecompressionError,
                         "The file's data is damaged: it is shorter than its table entry says");
        if (!decrypter_) {
            auto cipher = TBlowfish::Create();
            cipher->SetKey(password_);
            decrypter_ = std::make_unique<TDeCryptStream>(std::move(cipher), source, entry.CipherSize);
        }
        decrypter_->Restart(source, entry.CipherSize);
        outer = decrypter_.get();
    }
    if (entry.Compressed) {
        if (inflater_)
            YB_TRY(inflater_->Restart(*outer));
        else
            inflater_ = std::make_unique<TZDecompressionStream>(*outer);
        outer = inflater_.get();
    }
    return CopyStreamData(*outer, destination, copyBuffer_.get());
}

TStatus DecodeEntry(TStream& source, TStream& destination, const std::string& password, const TFileInfo& entry)
{
    return TEntryDecoder(password).Decode(source, destination, entry);
}
