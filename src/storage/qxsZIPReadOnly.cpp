// The compressor of the programs that only read storage files: they never write a member,
// and leaving deflate out keeps them small.
#include "rtl/Errors.h"
#include "storage/qxsZIP.h"

TStatus CreateMemberCompressor(TStream&, std::unique_ptr<TMemberCompressor>&)
{
    return Raise(TErrorKind::StreamError,
                 WithCause("Invalid stream operation", "this program cannot write storage files"));
}
