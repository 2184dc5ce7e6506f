// The primitives' inner steps, which only their checks call: each is
// checked on its own against published vectors (RFC 8439's ChaCha20 and
// Poly1305, RFC 7914's PBKDF2, Salsa20/8 and scrypt with the RFC's other
// parameters, tlock-js's H2) and reference libraries (the differential
// fuzzer), and for constant time (the constant-time check). They are
// defined in strong/ beside the primitives that use them; the programs call
// only the primitives (strong/chacha20poly1305.h, scrypt.h, tlock.h). This
// header lives with the tests so that no product code includes it: the
// layer check refuses an include of tests/ from any layer.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/chacha20poly1305.h"

namespace vesperin {

// ChaCha20's key stream from block `counter` on, XORed into `bytes`
// (length at most 2^32 blocks from the counter). strong/chacha20poly1305.cpp
void ChaCha20Xor(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], uint32_t counter,
                 uint8_t* bytes, int32_t length);

// The Poly1305 tag of a message under a one-time key. strong/chacha20poly1305.cpp
void Poly1305(const uint8_t key[32], BytesRef message, uint8_t tag[16]);

// PBKDF2-HMAC-SHA-256 with `iterations` rounds into `out`. strong/scrypt.cpp
void Pbkdf2Sha256(BytesRef password, BytesRef salt, uint32_t iterations, uint8_t* out, int32_t length);

// Salsa20/8's core on one 64-byte block, in place. strong/scrypt.cpp
void Salsa208(uint8_t block[64]);

// The bytes scrypt's big table takes: 128 * r * 2^logN. strong/scrypt.cpp
int64_t ScryptTableBytes(int32_t logN, int32_t r);

// scrypt with any r and p (p blocks computed one after another), as the
// RFC's vectors use them; age's (r = 8, p = 1) is Scrypt. strong/scrypt.cpp
bool ScryptWith(BytesRef password, BytesRef salt, int32_t logN, int32_t r, int32_t p, uint8_t* out,
                int32_t length);

// tlock's H2 and H4: the first 16 bytes of SHA-256(label || input), the
// label "IBE-H2" or "IBE-H4". strong/tlock.cpp
void TlockHash(const char* label, const uint8_t* input, int32_t length, uint8_t out[16]);

}  // namespace vesperin
