// age's scrypt recipient: "-> scrypt <salt> <logN>", the file key wrapped
// with ChaCha20-Poly1305 (zero nonce) under scrypt(password,
// "age-encryption.org/v1/scrypt" + salt, N = 2^logN, r = 8, p = 1). It must
// be the header's only stanza.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"

namespace vesperin {

inline constexpr int32_t kScryptSaltBytes = 16;
inline constexpr int32_t kScryptWriteLogN = 18;  // what age writes
inline constexpr int32_t kScryptReadMaxLogN = 22;  // what age reads

enum class ScryptUnwrap {
    kFileKey,         // the password opened the stanza
    kNoMatch,         // no scrypt stanza, or the password (or work factor) is not the one
    kMalformed,       // not the only stanza, or a bad salt, work factor or body
    kTooMuchMemory,   // a work factor age allows that needs more memory than we can hold
};

// Unwraps the file key from the header's scrypt stanza with `password`
// (taken as given: trimming is the caller's).
ScryptUnwrap UnwrapScrypt(const AgeHeader& header, BytesRef password, uint8_t fileKey[kAgeFileKeyBytes]);

// An age file of `plain` for `password` at work factor `logN`, from 48
// random bytes: the file key, the salt and the payload nonce, in that order.
ByteSet SealWithPassword(BytesRef plain, BytesRef password, int32_t logN, const uint8_t random[48]);

}  // namespace vesperin
