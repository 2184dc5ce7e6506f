#include "cli/sha256.h"

#include "strong/encoding.h"
#include "strong/sha256_blst.h"

namespace vesperin::cli {

std::string Sha256Hex(const uint8_t* data, size_t length) {
    Sha256State state;
    vesperin_sha256_init(&state);
    vesperin_sha256_update(&state, data, length);
    uint8_t digest[kSha256Bytes];
    vesperin_sha256_final(digest, &state);
    char hex[2 * kSha256Bytes];
    HexEncode(digest, kSha256Bytes, hex);
    return std::string(hex, sizeof hex);
}

}  // namespace vesperin::cli
