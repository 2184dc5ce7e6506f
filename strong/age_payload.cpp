// STREAM over ChaCha20-Poly1305, as age lays it out.
#include "strong/age_payload.h"

#include <climits>
#include <cstring>
#include <utility>

#include "strong/chacha20poly1305.h"
#include "strong/hmac.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr int32_t kSealedChunkBytes = kAgeChunkBytes + kAeadTagBytes;

void StreamKey(const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t* nonce, uint8_t key[kAeadKeyBytes]) {
    Hkdf(BytesRef(fileKey, kAgeFileKeyBytes), BytesRef(nonce, kAgeNonceBytes), TextBytes("payload"), key,
         kAeadKeyBytes);
}

// The chunk nonce: the chunk's number big-endian in 11 bytes, then the flag.
void ChunkNonce(int32_t index, bool last, uint8_t nonce[kAeadNonceBytes]) {
    std::memset(nonce, 0, kAeadNonceBytes);
    for (int i = 0; i < 4; ++i) nonce[10 - i] = static_cast<uint8_t>(static_cast<uint32_t>(index) >> (8 * i));
    nonce[11] = last ? 1 : 0;
}

// Each chunk's text goes to its place in `out`, or, with `take`, to `out`'s
// one chunk of room and on to `take`.
AgePayloadProblem OpenChunks(const uint8_t key[kAeadKeyBytes], BytesRef chunks, uint8_t* out,
                             PayloadTake take = nullptr, void* context = nullptr) {
    if (chunks.n == 0) return AgePayloadProblem::kNoChunk;
    uint8_t nonce[kAeadNonceBytes];
    int32_t pos = 0;
    for (int32_t index = 0;; ++index) {
        const int32_t rest = chunks.n - pos;
        const bool last = rest <= kSealedChunkBytes;  // by position: nothing may follow the last chunk
        const int32_t size = last ? rest : kSealedChunkBytes;
        const BytesRef chunk(chunks.p + pos, size);
        uint8_t* plain = take != nullptr ? out : out + index * int64_t{kAgeChunkBytes};
        ChunkNonce(index, last, nonce);
        if (!AeadOpen(key, nonce, BytesRef(), chunk, plain)) {
            if (last && size == kSealedChunkBytes) {
                // A full chunk not marked last at the end: the file lost its final chunk.
                ChunkNonce(index, false, nonce);
                if (AeadOpen(key, nonce, BytesRef(), chunk, plain)) return AgePayloadProblem::kNoFinalChunk;
            }
            return AgePayloadProblem::kChunkRejected;
        }
        if (last && size == kAeadTagBytes && index > 0) return AgePayloadProblem::kEmptyLastChunk;
        if (take != nullptr && !take(context, plain, size - kAeadTagBytes)) return AgePayloadProblem::kChunkRejected;
        if (last) return AgePayloadProblem::kNone;
        pos += size;
    }
}

}  // namespace

AgePayload OpenAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], BytesRef payload) {
    AgePayload result{AgePayloadProblem::kNone, ByteSet()};
    if (payload.n < kAgeNonceBytes) {
        result.problem = AgePayloadProblem::kNoNonce;
        return result;
    }
    const BytesRef chunks(payload.p + kAgeNonceBytes, payload.n - kAgeNonceBytes);
    // Every chunk but the last is full, so the count follows from the length.
    const int32_t count = chunks.n == 0 ? 0 : (chunks.n - 1) / kSealedChunkBytes + 1;
    if (count > 0 && chunks.n - (count - 1) * kSealedChunkBytes < kAeadTagBytes) {
        result.problem = AgePayloadProblem::kChunkRejected;  // a last chunk shorter than its tag
        return result;
    }
    const int32_t plainLength = chunks.n - count * kAeadTagBytes;  // [0, chunks.n]
    uint8_t key[kAeadKeyBytes];
    StreamKey(fileKey, payload.p, key);
    // The text's own block, so that a large letter is never held twice
    // (the page opens 256 MiB in a browser tab); an empty text, which is
    // no block, decrypts into one spare byte.
    ByteSet plain = ByteSet::Make(plainLength > 0 ? plainLength : 1);
    result.problem = OpenChunks(key, chunks, plain.MutableData());
    WipeBytes(key, kAeadKeyBytes);
    if (result.problem != AgePayloadProblem::kNone) {
        WipeBytes(plain.MutableData(), plain.Length());
        return result;
    }
    if (plainLength > 0) result.plain = std::move(plain);
    return result;
}

bool CheckAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], BytesRef payload, PayloadTake take, void* context) {
    if (payload.n < kAgeNonceBytes) return false;
    uint8_t key[kAeadKeyBytes];
    StreamKey(fileKey, payload.p, key);
    ByteSet chunk = ByteSet::Make(kAgeChunkBytes);
    const bool opened = OpenChunks(key, BytesRef(payload.p + kAgeNonceBytes, payload.n - kAgeNonceBytes),
                                   chunk.MutableData(), take, context) == AgePayloadProblem::kNone;
    WipeBytes(key, kAeadKeyBytes);
    WipeBytes(chunk.MutableData(), chunk.Length());
    return opened;
}

int64_t AgePayloadBytes(int32_t plainLength) {
    const int32_t count = plainLength == 0 ? 1 : (plainLength - 1) / kAgeChunkBytes + 1;
    return int64_t{kAgeNonceBytes} + plainLength + int64_t{count} * kAeadTagBytes;
}

void SealAgePayloadInPlace(const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                           uint8_t* out, int32_t plainLength) {
    const int32_t count = plainLength == 0 ? 1 : (plainLength - 1) / kAgeChunkBytes + 1;
    // The text lies at the end; chunk i's sealed bytes end 16 * (count - i - 1)
    // bytes before chunk i + 1's text begins, so nothing unread is written over.
    const uint8_t* plain = out + kAgeNonceBytes + int64_t{count} * kAeadTagBytes;
    uint8_t* p = out;
    std::memcpy(p, nonce, kAgeNonceBytes);
    p += kAgeNonceBytes;
    uint8_t key[kAeadKeyBytes];
    StreamKey(fileKey, nonce, key);
    uint8_t chunkNonce[kAeadNonceBytes];
    for (int32_t index = 0; index < count; ++index) {
        const int32_t start = index * kAgeChunkBytes;
        const int32_t size = index + 1 < count ? kAgeChunkBytes : plainLength - start;
        ChunkNonce(index, index + 1 == count, chunkNonce);
        AeadSeal(key, chunkNonce, BytesRef(), size > 0 ? plain + start : nullptr, size, p);
        p += size + kAeadTagBytes;
    }
    WipeBytes(key, kAeadKeyBytes);
}

ByteSet SealAgePayload(const uint8_t fileKey[kAgeFileKeyBytes], const uint8_t nonce[kAgeNonceBytes],
                       BytesRef plain) {
    const int64_t total = AgePayloadBytes(plain.n);
    if (total > INT32_MAX) return ByteSet();  // no letter comes near: sealing limits its size first
    ByteSet out = ByteSet::Make(static_cast<int32_t>(total));
    if (plain.n > 0) std::memcpy(out.MutableData() + total - plain.n, plain.p, plain.n);
    SealAgePayloadInPlace(fileKey, nonce, out.MutableData(), plain.n);
    return out;
}

}  // namespace vesperin
