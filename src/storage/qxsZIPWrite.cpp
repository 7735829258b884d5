// Members written through zlib's deflate: the compressor of the programs that write storage
// files.
#include "rtl/ZStreams.h"
#include "storage/qxsZIP.h"

namespace {

class TDeflatingCompressor : public TMemberCompressor {
public:
    explicit TDeflatingCompressor(TStream& target) : stream_(target) {}
    void Write(const void* buffer, int32_t count) override { stream_.Write(buffer, count); }
    void Finish() override { stream_.Finish(); }

private:
    TZCompressionStream stream_;
};

}  // namespace

std::unique_ptr<TMemberCompressor> CreateMemberCompressor(TStream& target)
{
    return std::make_unique<TDeflatingCompressor>(target);
}
