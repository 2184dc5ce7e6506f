// CRC-32, eight bytes a step ("slicing by eight"): table k holds the CRC of
// a byte followed by k zero bytes, so eight table look-ups fold eight bytes
// into the register at once.
#include "strong/crc32.h"

#include <cstring>

#include "strong/little_endian.h"

namespace vesperin {

Crc32::Crc32() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table_[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 8; ++k) table_[k][n] = table_[0][table_[k - 1][n] & 0xFF] ^ (table_[k - 1][n] >> 8);
    }
}

uint32_t Crc32::Of(BytesRef bytes, uint32_t crc) const {
    uint32_t c = ~crc;
    const uint8_t* p = bytes.p;
    int32_t n = bytes.n;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t low = Load32(p) ^ c;
        const uint32_t high = Load32(p + 4);
        c = table_[7][low & 0xFF] ^ table_[6][(low >> 8) & 0xFF] ^ table_[5][(low >> 16) & 0xFF] ^
            table_[4][low >> 24] ^ table_[3][high & 0xFF] ^ table_[2][(high >> 8) & 0xFF] ^
            table_[1][(high >> 16) & 0xFF] ^ table_[0][high >> 24];
    }
    for (; n > 0; --n, ++p) c = table_[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Crc32::CopyOf(uint8_t* out, BytesRef bytes) const {
    if (bytes.n > 0) std::memcpy(out, bytes.p, static_cast<size_t>(bytes.n));
    return Of(bytes);
}

}  // namespace vesperin
