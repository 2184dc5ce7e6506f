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

// True when the header read whole and its one stanza is scrypt: a file
// a password opens, and nothing else.
bool IsScryptHeader(const AgeHeader& header);

// The file key wrapped for `password` (as given) at work factor `logN`
// with `salt`, random bytes: the stanza "scrypt <salt> <logN>". False when
// scrypt cannot run at that work factor here (see Scrypt).
bool WrapScrypt(BytesRef password, const uint8_t salt[kScryptSaltBytes], int32_t logN,
                const uint8_t fileKey[kAgeFileKeyBytes], WrappedStanza* stanza);

}  // namespace vesperin
