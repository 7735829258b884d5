// Decoding one package entry: optional Blowfish decryption, then optional zlib inflation
// (TZDecompressionStream, which raises EDecompressionError for damaged or cut data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Errors.h"
#include "rtl/Streams.h"
#include "rtl/ZStreams.h"
#include "setup/ybHeader.h"

// Copies the decoded entry from source to destination; every failure raises.
bool DecodeEntry(TStream& source, TStream& destination, const std::string& password, const TFileInfo& entry);
