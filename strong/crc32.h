// CRC-32 as ZIP (and gzip, PNG) takes it: the reflected polynomial
// 0xEDB88320, the register started and ended inverted. The check value of
// "123456789" is 0xCBF43926.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// Eight bytes a step through eight tables of 256 words, made when the
// object is made (8 KiB, and 8 x 256 steps): a letter's files are hundreds
// of megabytes, and a table built at run time costs the programs' files
// nothing, where one written out would cost each viewer 8 KiB.
class Crc32 {
public:
    Crc32();
    // The CRC of `bytes`, or of more bytes after those `crc` was the CRC of.
    uint32_t Of(BytesRef bytes, uint32_t crc = 0) const;
    // Copies `bytes` to `out` (apart from them) and gives their CRC: what
    // an archive's writer does with each file, in one pass where the
    // platform's CRC can take the bytes while they are at hand.
    uint32_t CopyOf(uint8_t* out, BytesRef bytes) const;

private:
    uint32_t table_[8][256];
};

}  // namespace vesperin
