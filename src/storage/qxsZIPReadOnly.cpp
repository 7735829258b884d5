// The compressor of the programs that only read storage files: they never write a member,
// and leaving deflate out keeps them small.
#include "rtl/Errors.h"
#include "storage/qxsZIP.h"

std::unique_ptr<TMemberCompressor> CreateMemberCompressor(TStream&)
{
    throw EStreamError(WithCause("Invalid stream operation", "this program cannot write storage files"));
}
