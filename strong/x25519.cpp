// X25519 on Monocypher's: one C file, well kept, tested against reference
// libraries and analysed formally, rather than curve arithmetic of our own.
#include "strong/x25519.h"

#include "monocypher.h"

namespace vesperin {

void X25519(const uint8_t scalar[kX25519Bytes], const uint8_t point[kX25519Bytes], uint8_t out[kX25519Bytes]) {
    crypto_x25519(out, scalar, point);
}

void X25519Base(const uint8_t scalar[kX25519Bytes], uint8_t out[kX25519Bytes]) {
    crypto_x25519_public_key(out, scalar);
}

bool IsAllZeroX25519(const uint8_t value[kX25519Bytes]) {
    uint8_t any = 0;
    for (int32_t i = 0; i < kX25519Bytes; ++i) any = static_cast<uint8_t>(any | value[i]);
    return any == 0;
}

}  // namespace vesperin
