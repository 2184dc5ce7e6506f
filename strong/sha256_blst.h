// SHA-256: blst's own, so the programs carry one. The state is a plain
// struct of the layout blst's SHA256_CTX has (strong/sha256_blst.c checks
// that), filled and finished by blst's code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

inline constexpr int32_t kSha256Bytes = 32;

struct Sha256State {
    uint32_t h[8];
    uint64_t n;
    uint8_t buf[64];
    size_t off;
};

extern "C" {
void vesperin_sha256_init(Sha256State* state);
void vesperin_sha256_update(Sha256State* state, const void* bytes, size_t length);
void vesperin_sha256_final(uint8_t digest[32], Sha256State* state);
}

// The digest of one run of bytes.
void Sha256(BytesRef bytes, uint8_t digest[kSha256Bytes]);

}  // namespace vesperin
