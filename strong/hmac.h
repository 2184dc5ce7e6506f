// HMAC-SHA-256 (RFC 2104) and HKDF-SHA-256 (RFC 5869) on blst's SHA-256.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/sha256_blst.h"

namespace vesperin {

// An HMAC in progress: the key is taken once, the message in any number of
// pieces.
struct HmacSha256 {
    Sha256State inner;
    Sha256State outer;
};
void HmacStart(HmacSha256* mac, BytesRef key);
void HmacAdd(HmacSha256* mac, BytesRef bytes);
void HmacFinish(HmacSha256* mac, uint8_t tag[kSha256Bytes]);

void HmacSha256Of(BytesRef key, BytesRef message, uint8_t tag[kSha256Bytes]);

// HKDF extract then expand: `length` bytes (at most 255 * 32) into `out`.
// An empty salt stands for 32 zero bytes, as the RFC says.
void Hkdf(BytesRef secret, BytesRef salt, BytesRef info, uint8_t* out, int32_t length);

}  // namespace vesperin
