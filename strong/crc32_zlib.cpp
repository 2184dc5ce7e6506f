// CRC-32 through zlib's crc32, for the native command line and its
// benchmarks alone: zlib's own code (words at a time, several interleaved)
// takes a letter of a hundred megabytes in about half the time of
// strong/crc32.cpp's eight tables, which the viewers, the page and
// vesperin.exe keep (zlib is no part of them). The same CRC, held to the
// same pinned archives (cmake/native.cmake's release tests).
#include "strong/crc32.h"

#include "zlib.h"

namespace vesperin {

Crc32::Crc32() {}

uint32_t Crc32::Of(BytesRef bytes, uint32_t crc) const {
    return static_cast<uint32_t>(crc32(crc, bytes.n > 0 ? bytes.p : nullptr, static_cast<uInt>(bytes.n)));
}

}  // namespace vesperin
