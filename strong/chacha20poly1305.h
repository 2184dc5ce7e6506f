// ChaCha20-Poly1305 as RFC 8439 defines it (96-bit nonce, 32-bit block
// counter starting at 1 for the message, the tag over AAD, text and lengths).
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

inline constexpr int32_t kAeadKeyBytes = 32;
inline constexpr int32_t kAeadNonceBytes = 12;
inline constexpr int32_t kAeadTagBytes = 16;

// Seals `length` bytes of `plain` into `out`, which holds length + 16 bytes:
// the cipher text, then the tag. `out` may be `plain`, or lie before it
// over it (the text is moved first): sealing in place, a chunk at a time.
void AeadSeal(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              const uint8_t* plain, int32_t length, uint8_t* out);

// Opens `sealed` (cipher text and tag, at least 16 bytes) into `out`
// (sealed.n - 16 bytes). False, with `out` zeroed, when the tag does not
// match: nothing of an unauthenticated text is ever handed on.
bool AeadOpen(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              BytesRef sealed, uint8_t* out);

}  // namespace vesperin
