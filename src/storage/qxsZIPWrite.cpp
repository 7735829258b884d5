// Members written through zlib's deflate: the compressor of the programs that write storage
// files.
#include "rtl/ZStreams.h"
#include "storage/qxsZIP.h"

namespace {

class TDeflatingCompressor : public TMemberCompressor {
public:
    explicit TDeflatingCompressor(TStream& target) : stream_(target) {}
    TStatus Write(const void* buffer, int32_t count) override
    {
        return stream_.Write(buffer, count).Status();
    }
    TStatus Finish() override { return stream_.Finish(); }

private:
    TZCompressionStream stream_;
};

}  // namespace

TStatus CreateMemberCompressor(TStream& target, std::unique_ptr<TMemberCompressor>& compressor)
{
    compressor = std::make_unique<TDeflatingCompressor>(target);
    return TStatus::Success();
}
