// ChaCha20-Poly1305 (RFC 8439), small rather than fast: the letters are short
// and the viewer's size counts.
#include "strong/chacha20poly1305.h"

#include <cstring>

#include "strong/little_endian.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

// ChaCha's quarter-rounds of one double round, as (a, b, c, d): the four
// columns, then the four diagonals.
const uint8_t kChaChaQuarters[32] = {
    0, 4, 8, 12,  1, 5, 9, 13,  2, 6, 10, 14,  3, 7, 11, 15,
    0, 5, 10, 15, 1, 6, 11, 12, 2, 7, 8, 13,   3, 4, 9, 14,
};

void ChaChaBlock(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t out[64]) {
    uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) state[4 + i] = Load32(key + 4 * i);
    state[12] = counter;
    for (int i = 0; i < 3; ++i) state[13 + i] = Load32(nonce + 4 * i);
    uint32_t x[16];
    std::memcpy(x, state, sizeof x);
    for (int step = 0; step < 10 * 32; step += 4) {  // ten double rounds of eight quarter-rounds
        const uint8_t* q = kChaChaQuarters + step % 32;
        uint32_t& a = x[q[0]];
        uint32_t& b = x[q[1]];
        uint32_t& c = x[q[2]];
        uint32_t& d = x[q[3]];
        a += b; d = Rotl(d ^ a, 16);
        c += d; b = Rotl(b ^ c, 12);
        a += b; d = Rotl(d ^ a, 8);
        c += d; b = Rotl(b ^ c, 7);
    }
    for (int i = 0; i < 16; ++i) Store32(out + 4 * i, x[i] + state[i]);
    WipeBytes(x, sizeof x);
    WipeBytes(state, sizeof state);
}

// Poly1305 in 26-bit limbs (the reference "donna" layout in 32-bit words),
// so no 128-bit type is needed on i686.
struct Poly {
    uint32_t r[5], h[5], pad[4];
};

void PolyStart(Poly* p, const uint8_t key[32]) {
    p->r[0] = Load32(key + 0) & 0x3ffffff;
    p->r[1] = (Load32(key + 3) >> 2) & 0x3ffff03;
    p->r[2] = (Load32(key + 6) >> 4) & 0x3ffc0ff;
    p->r[3] = (Load32(key + 9) >> 6) & 0x3f03fff;
    p->r[4] = (Load32(key + 12) >> 8) & 0x00fffff;
    for (int i = 0; i < 5; ++i) p->h[i] = 0;
    for (int i = 0; i < 4; ++i) p->pad[i] = Load32(key + 16 + 4 * i);
}

// One 16-byte block (`hibit` 1 << 24 for a full block; a last short block
// comes padded with its 0x01 byte and hibit 0).
void PolyBlock(Poly* p, const uint8_t m[16], uint32_t hibit) {
    uint32_t h[5];
    for (int i = 0; i < 5; ++i) {
        // limb i of the block: 26 bits from bit 26 * i
        const uint32_t limb = Load32(m + 3 * i) >> (2 * i);
        h[i] = p->h[i] + (i < 4 ? limb & 0x3ffffff : limb | hibit);
    }
    // h * r mod 2^130 - 5: a limb past the top wraps around times 5.
    uint64_t d[5];
    for (int i = 0; i < 5; ++i) {
        d[i] = 0;
        for (int j = 0; j < 5; ++j) {
            const uint32_t rk = j <= i ? p->r[i - j] : p->r[i - j + 5] * 5;
            d[i] += uint64_t{h[j]} * rk;
        }
    }
    uint32_t c = 0;
    for (int i = 0; i < 5; ++i) {
        d[i] += c;
        c = static_cast<uint32_t>(d[i] >> 26);
        h[i] = static_cast<uint32_t>(d[i]) & 0x3ffffff;
    }
    h[0] += c * 5;
    c = h[0] >> 26;
    h[0] &= 0x3ffffff;
    h[1] += c;
    for (int i = 0; i < 5; ++i) p->h[i] = h[i];
}

// Feeds bytes padded with zeros to a whole number of blocks, as the AEAD
// construction lays out AAD and text.
void PolyPadded(Poly* p, BytesRef bytes) {
    int32_t i = 0;
    for (; i + 16 <= bytes.n; i += 16) PolyBlock(p, bytes.p + i, 1u << 24);
    if (i < bytes.n) {
        uint8_t block[16] = {};
        std::memcpy(block, bytes.p + i, static_cast<size_t>(bytes.n - i));
        PolyBlock(p, block, 1u << 24);
    }
}

void PolyFinish(Poly* p, uint8_t tag[16]) {
    uint32_t* h = p->h;
    // The carries once more round: limbs 1 to 4, then 4 into 0 times 5, and 0 into 1.
    uint32_t c = 0;
    for (int i = 1; i <= 5; ++i) {
        uint32_t& limb = h[i % 5];
        limb += i == 5 ? c * 5 : c;
        c = limb >> 26;
        limb &= 0x3ffffff;
    }
    h[1] += c;
    // h - p = h + 5 - 2^130, kept when it does not borrow (a carry out of the top limb).
    uint32_t g[5];
    c = 5;
    for (int i = 0; i < 5; ++i) {
        g[i] = h[i] + c;
        c = g[i] >> 26;
        g[i] &= 0x3ffffff;
    }
    const uint32_t mask = 0u - c;  // all ones when h >= p
    for (int i = 0; i < 5; ++i) h[i] = (h[i] & ~mask) | (g[i] & mask);
    // to 32-bit words, plus the pad
    uint64_t f = 0;
    for (int i = 0; i < 4; ++i) {
        f = uint64_t{h[i] >> (6 * i) | h[i + 1] << (26 - 6 * i)} + p->pad[i] + (f >> 32);
        Store32(tag + 4 * i, static_cast<uint32_t>(f));
    }
    WipeBytes(p, sizeof *p);
}

void AeadTag(const uint8_t key[32], const uint8_t nonce[12], BytesRef aad, BytesRef cipher, uint8_t tag[16]) {
    uint8_t polyKey[64];
    ChaChaBlock(key, nonce, 0, polyKey);
    Poly p;
    PolyStart(&p, polyKey);
    PolyPadded(&p, aad);
    PolyPadded(&p, cipher);
    uint8_t lengths[16];
    Store32(lengths, static_cast<uint32_t>(aad.n));
    Store32(lengths + 4, 0);
    Store32(lengths + 8, static_cast<uint32_t>(cipher.n));
    Store32(lengths + 12, 0);
    PolyBlock(&p, lengths, 1u << 24);
    PolyFinish(&p, tag);
    WipeBytes(polyKey, sizeof polyKey);
}

}  // namespace

// ChaCha20 and Poly1305 alone are declared for their checks
// (tests/strong/primitive_steps.h); the programs call the AEAD.

void ChaCha20Xor(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], uint32_t counter,
                 uint8_t* bytes, int32_t length) {
    uint8_t stream[64];
    for (int32_t done = 0; done < length; done += 64, ++counter) {
        ChaChaBlock(key, nonce, counter, stream);
        const int32_t n = length - done < 64 ? length - done : 64;
        for (int32_t i = 0; i < n; ++i) bytes[done + i] ^= stream[i];
    }
    WipeBytes(stream, sizeof stream);
}

void Poly1305(const uint8_t key[32], BytesRef message, uint8_t tag[16]) {
    Poly p;
    PolyStart(&p, key);
    int32_t i = 0;
    for (; i + 16 <= message.n; i += 16) PolyBlock(&p, message.p + i, 1u << 24);
    if (i < message.n) {
        uint8_t block[16] = {};
        std::memcpy(block, message.p + i, static_cast<size_t>(message.n - i));
        block[message.n - i] = 1;
        PolyBlock(&p, block, 0);
    }
    PolyFinish(&p, tag);
}

void AeadSeal(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              const uint8_t* plain, int32_t length, uint8_t* out) {
    if (length > 0 && out != plain) std::memmove(out, plain, static_cast<size_t>(length));
    ChaCha20Xor(key, nonce, 1, out, length);
    AeadTag(key, nonce, aad, BytesRef(length > 0 ? out : nullptr, length), out + length);
}

bool AeadOpen(const uint8_t key[kAeadKeyBytes], const uint8_t nonce[kAeadNonceBytes], BytesRef aad,
              BytesRef sealed, uint8_t* out) {
    if (sealed.n < kAeadTagBytes) return false;
    const int32_t length = sealed.n - kAeadTagBytes;
    uint8_t tag[kAeadTagBytes];
    AeadTag(key, nonce, aad, BytesRef(length > 0 ? sealed.p : nullptr, length), tag);
    if (!SameSecretBytes(tag, sealed.p + length, kAeadTagBytes)) {
        if (length > 0) std::memset(out, 0, static_cast<size_t>(length));
        return false;
    }
    if (length > 0) {
        if (out != sealed.p) std::memmove(out, sealed.p, static_cast<size_t>(length));
        ChaCha20Xor(key, nonce, 1, out, length);
    }
    return true;
}

}  // namespace vesperin
