// The age payload: a 16-byte nonce, then the plain text in chunks of 64 KiB
// sealed with ChaCha20-Poly1305 under HKDF(file key, nonce, "payload"), each
// chunk's nonce its 11-byte big-endian number and a last-chunk flag.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/age_header.h"

namespace vesperin {

inline constexpr int32_t kAgeNonceBytes = 16;
inline constexpr int32_t kAgeChunkBytes = 64 * 1024;

enum class AgePayloadProblem {
    kNone,
    kNoNonce,         // fewer than 16 bytes after the header
    kNoChunk,         // a nonce and nothing after it
    kChunkRejected,   // a chunk that does not authenticate (damage, or a cut-off or extended file)
    kNoFinalChunk,    // the chunks end without one marked last
    kEmptyLastChunk,  // a last chunk with no text after other chunks
    kTooLarge,        // a text that does not fit one block of ours
};

struct AgePayload {
    AgePayloadProblem problem;
    ByteSet plain;  // empty unless problem is kNone
};

// Opens the payload (`payload` starts with the nonce). No text is handed
// on unless every chunk authenticated and the last one is marked last.
AgePayload OpenAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], BytesRef payload);

// Seals `plain` after `nonce`; an empty text is one empty last chunk.
ByteSet SealAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                       BytesRef plain);

// Where a payload's text goes as CheckAgePayload opens it, a chunk at a
// time: false for a text other than the one expected.
using PayloadTake = bool (*)(void* context, const uint8_t* text, int32_t length);

// Opens the payload as OpenAgePayload does, each chunk into one chunk's
// room of its own and on to `take`: true when every chunk authenticated,
// the last (and only the last) was marked last and `take` took every text.
// What sealing reads a layer back with, holding no other copy of the letter.
bool CheckAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], BytesRef payload, PayloadTake take, void* context);

// The payload's length for a text of `plainLength` bytes: the nonce, the
// text, a tag per chunk (an empty text is one empty chunk).
int64_t AgePayloadBytes(int32_t plainLength);

// The same payload over the text's own bytes: `out` holds
// AgePayloadBytes(plainLength) bytes with the text in the last plainLength
// of them; the nonce and the sealed chunks are written front to back, each
// before any text still to be read.
void SealAgePayloadInPlace(const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                           uint8_t* out, int32_t plainLength);

}  // namespace vesperin
