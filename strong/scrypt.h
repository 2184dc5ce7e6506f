// scrypt (RFC 7914) with r = 8 and p = 1, the parameters age uses, on
// PBKDF2-HMAC-SHA-256 and Salsa20/8.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The largest work factor this program can hold: 2^21 blocks of 1 KiB do
// not fit the 2 GiB a block from Allocate can have.
inline constexpr int32_t kScryptMaxLogN = 20;

// scrypt(password, salt, N = 2^logN, r = 8, p = 1) into `out`. False,
// without touching the heap, when the work factor is outside 1..kScryptMaxLogN:
// the table is sized and checked before it is allocated.
bool Scrypt(BytesRef password, BytesRef salt, int32_t logN, uint8_t* out, int32_t length);

}  // namespace vesperin
