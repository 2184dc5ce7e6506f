// X25519 (RFC 7748, section 5): the one place that speaks to Monocypher
// (third_party/monocypher, vendored unchanged). Scalars, points and results
// are 32 bytes, little-endian; the scalar is clamped and the point's top bit
// ignored, as the RFC says, so every 32 bytes are a valid input.
#pragma once
#include <cstdint>

namespace vesperin {

inline constexpr int32_t kX25519Bytes = 32;

// scalar * point: `out` is the u-coordinate of the product. All zero when
// the point is of small order (or on the twist's), which callers refuse.
void X25519(const uint8_t scalar[kX25519Bytes], const uint8_t point[kX25519Bytes], uint8_t out[kX25519Bytes]);

// scalar * the base point (u = 9): the public key of a secret scalar.
void X25519Base(const uint8_t scalar[kX25519Bytes], uint8_t out[kX25519Bytes]);

// True when all 32 bytes are zero, in time that does not depend on them.
bool IsAllZeroX25519(const uint8_t value[kX25519Bytes]);

}  // namespace vesperin
