// The digest of one run of bytes, on blst's entry points (strong/sha256_blst.c).
#include "strong/sha256_blst.h"

namespace vesperin {

void Sha256(BytesRef bytes, uint8_t digest[kSha256Bytes]) {
    Sha256State state;
    vesperin_sha256_init(&state);
    if (bytes.n > 0) vesperin_sha256_update(&state, bytes.p, static_cast<size_t>(bytes.n));
    vesperin_sha256_final(digest, &state);
}

}  // namespace vesperin
