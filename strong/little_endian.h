// 32-bit words in little-endian byte order, and rotation: what ChaCha20,
// Poly1305, Salsa20/8 and the strong file's footer read and write.
#pragma once
#include <cstdint>

namespace vesperin {

inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }

}  // namespace vesperin
