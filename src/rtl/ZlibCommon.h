// What the zlib streams share: their buffer size and the texts of their errors.
#pragma once

#include <string>

#include <zlib.h>

#include "rtl/Errors.h"

namespace zstreams {

constexpr uInt kZlibBufferSize = 65536;

// zlib's own word for what went wrong.
inline std::string ZlibCause(int result, const z_stream& zstream)
{
    if (result == Z_BUF_ERROR && zstream.avail_in == 0)
        return "zlib: the compressed data ends too early";
    if (result == Z_NEED_DICT)
        return "zlib: the data asks for a preset dictionary";
    return std::string("zlib: ") + (zstream.msg ? zstream.msg : zError(result));
}

}  // namespace zstreams
