// The chain of stream filters a storage member is read and written through, and the
// window stream the chain stands on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Streams.h"

// A window on another stream that starts at a base offset. No bound checks: reads past the
// end of the underlying stream simply deliver less. Making the window moves nothing; the
// member that stands on it places it before the first transfer.
class TConnectedStream : public TStream {
public:
    TConnectedStream(TStream& stream, int32_t base);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    // Origins other than soBeginning, soCurrent and soEnd move nothing.
    TResult<int64_t> Seek(int64_t offset, int origin) override;

    virtual TResult<int64_t> GetWindowSize();
    virtual TResult<int64_t> GetWindowPosition();
    virtual TStatus SetWindowPosition(int64_t position);

private:
    int32_t base_;
    TStream& stream_;
};

// An in-place transform of a piece of bytes; the base class leaves the bytes alone.
class TScrambler {
public:
    TScrambler() = default;
    TScrambler(const TScrambler&) = delete;
    TScrambler& operator=(const TScrambler&) = delete;
    virtual ~TScrambler() = default;

    virtual void Scramble(void* data, int32_t length) {}
    virtual void Unscramble(void* data, int32_t length) {}
};

// The XOR transform with the storage scrambler key. Its result depends on where a piece
// ends, so data must be unscrambled in exactly the pieces it was scrambled in.
class TXORScrambler : public TScrambler {
public:
    void Scramble(void* data, int32_t length) override;
    void Unscramble(void* data, int32_t length) override;
};

// XORs each whole little-endian word with key, then the bytes from 4n + 1 on (not 4n) with
// the key's low byte.
void XORTransform(void* data, int32_t length, uint32_t key);

// The two sizes every filter keeps in the member: InSize on the plain side, OutSize on the
// stored side.
struct TFilterHeader {
    int32_t InSize = 0;
    int32_t OutSize = 0;
};
constexpr uint16_t kFilterHeaderSize = 8;

class TDataFilter;
using THeaderEvent = std::function<TStatus(TDataFilter& filter, TFilterHeader& header)>;

// One stage of a chain; owns the inner stage, the next one toward the storage file.
// A filter left open is closed by its pipeline, which alone knows the whole chain.
class TDataFilter : public TStream {
public:
    explicit TDataFilter(std::unique_ptr<TDataFilter> inner);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    // Filters are sequential; only the source filter seeks.
    TResult<int64_t> Seek(int64_t offset, int origin) override;

    virtual int32_t GetInSize() const { return header_.InSize; }
    virtual int32_t GetOutSize() const { return header_.OutSize; }
    // Mode bit 0 set reads; reading loads this filter's header first.
    virtual TStatus Open(uint8_t mode);
    // In write mode flushes this filter, closes the inner one, then stores the header, so the
    // outermost filter flushes first and headers are stored from the innermost outward.
    virtual TStatus Close();
    virtual TStatus Flush();
    // Reading: after the member's recorded size has been read, checks that the data ends
    // there as it should (a compressed stream with its check value); the inner stages too.
    virtual TStatus CheckReadComplete();

    void SetHeaderEvents(THeaderEvent store, THeaderEvent load);
    uint16_t HeaderSize() const { return headerSize_; }
    bool IsOpen() const { return open_; }
    const TFilterHeader& Header() const { return header_; }

protected:
    bool Reading() const { return (mode_ & 1) != 0; }
    TDataFilter* Inner() { return inner_.get(); }
    TFilterHeader& MutableHeader() { return header_; }
    int32_t& BytesRead() { return bytesRead_; }

private:
    uint8_t mode_ = 0;
    uint16_t headerSize_ = kFilterHeaderSize;
    bool open_ = false;
    TFilterHeader header_;
    THeaderEvent storeHeader_;
    THeaderEvent loadHeader_;
    std::unique_ptr<TDataFilter> inner_;
    int32_t bytesRead_ = 0;
};

// The innermost stage, on the member's window of the storage file (not owned).
class TSourceFilter : public TDataFilter {
public:
    explicit TSourceFilter(TStream* storage);

    // Delivers at most the recorded stored size; a file that ends before it is a stream error.
    // Without a storage stream every transfer fails with the silent abort.
    TResult<int32_t> Read(void* buffer, int32_t count) override;
    TResult<int32_t> Write(const void* buffer, int32_t count) override;
    TResult<int64_t> Seek(int64_t offset, int origin) override;

private:
    TStream* storage_;
};

class TScramblerFilter : public TDataFilter {
public:
    TScramblerFilter(std::unique_ptr<TDataFilter> inner, std::unique_ptr<TScrambler> scrambler);

    TResult<int32_t> Read(void* buffer, int32_t count) override;
    // Scrambles a copy: the caller's bytes stay as they are.
    TResult<int32_t> Write(const void* buffer, int32_t count) override;

private:
    std::unique_ptr<TScrambler> scrambler_;
};

class TXORScramblerFilter : public TScramblerFilter {
public:
    explicit TXORScramblerFilter(std::unique_ptr<TDataFilter> inner);
    static std::unique_ptr<TDataFilter> Create(std::unique_ptr<TDataFilter> inner);
};

// A filter that carries a password, such as a cipher filter.
class TPswProtectedFilter : public TDataFilter {
public:
    using TDataFilter::TDataFilter;

    virtual std::string GetPassword() const { return password_; }
    virtual void SetPassword(const std::string& password) { password_ = password; }

private:
    std::string password_;
};

using TFilterFactory = std::unique_ptr<TDataFilter> (*)(std::unique_ptr<TDataFilter> inner);
using TPasswordFilterFactory = std::unique_ptr<TPswProtectedFilter> (*)(std::unique_ptr<TDataFilter> inner);

// Stacks filters on a member and keeps their headers inside it: bytes 0 and 1 are left
// alone, filter k's header lies at HeaderOffset(k - 1), the stored data follows the last.
// An open chain is closed by its user (Close, or CloseAfterFailure); going away closes nothing.
class TPipeline {
public:
    explicit TPipeline(TStream& storage);
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    void AddFilter(TFilterFactory kind);
    void AddPasswordFilter(TPasswordFilterFactory kind, const std::string& password);
    // 2 plus the header sizes of filters 0 to k (k limited to the last filter; 2 for k < 0).
    int32_t HeaderOffset(int32_t k) const;
    int32_t DataOffset() const { return dataOffset_; }

    // Mode kStgReadMode reads, kStgWriteMode writes.
    TStatus Open(uint8_t mode);
    TStatus Close();
    // Closes a chain that a failure stopped half-way, so that what it holds is stored as far
    // as it goes. Returns that failure: its error stays the one the caller reports, whatever
    // closing meets on the way.
    TStatus CloseAfterFailure();
    // The plain size of the member: the top filter's InSize.
    int32_t GetDataSize() const;
    // Copies the member's plain bytes into target; fails with a stream error when the member
    // delivers fewer bytes than its recorded size.
    TStatus ExtractTo(TStream& target);

    TDataFilter& Top() { return *top_; }
    TSourceFilter& Source() { return *source_; }
    int32_t FilterCount() const { return static_cast<int32_t>(filters_.size()); }

private:
    void Push(std::unique_ptr<TDataFilter> filter);
    int32_t IndexOf(const TDataFilter& filter) const;
    TStatus TransferHeader(TDataFilter& filter, TFilterHeader& header, bool store);

    uint8_t mode_ = 0;
    int16_t baseHeaderOffset_ = 2;
    bool open_ = false;
    TStream& storage_;
    std::vector<TDataFilter*> filters_;  // innermost first; owned through top_
    TSourceFilter* source_;
    std::unique_ptr<TDataFilter> top_;
    int32_t dataOffset_ = 0;
};

// Copies count bytes (-1: up to the source's end) in pieces of at most 32764 bytes; a
// position of -1 leaves that stream where it is. A source that ends early is a stream
// error; what the target accepts is its own affair (cipher filters queue a part), but a
// target that fails fails the copy.
TStatus CopyStreamRange(TStream& source, TStream& target, int64_t sourcePosition, int64_t targetPosition,
                     int64_t count);
