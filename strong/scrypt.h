// scrypt (RFC 7914) with r = 8 and p = 1, the parameters age uses, on
// PBKDF2-HMAC-SHA-256 and Salsa20/8.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The largest work factor this program can hold: 2^21 blocks of 1 KiB do
// not fit the 2 GiB a block from Allocate can have.
inline constexpr int32_t kScryptMaxLogN = 20;

// The bytes the big table of a work factor takes (128 * r * 2^logN).
int64_t ScryptTableBytes(int32_t logN);

// PBKDF2-HMAC-SHA-256 with `iterations` rounds into `out`.
void Pbkdf2Sha256(BytesRef password, BytesRef salt, uint32_t iterations, uint8_t* out, int32_t length);

// Salsa20/8's core on one 64-byte block, in place.
void Salsa208(uint8_t block[64]);

// scrypt(password, salt, N = 2^logN, r = 8, p = 1) into `out`. False,
// without touching the heap, when the work factor is outside 1..kScryptMaxLogN:
// the table is sized and checked before it is allocated.
bool Scrypt(BytesRef password, BytesRef salt, int32_t logN, uint8_t* out, int32_t length);

// The same with any r and p (p blocks computed one after another): the
// RFC's test vectors use other parameters than age.
bool ScryptWith(BytesRef password, BytesRef salt, int32_t logN, int32_t r, int32_t p, uint8_t* out,
                int32_t length);

}  // namespace vesperin
