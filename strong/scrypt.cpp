// scrypt (RFC 7914): PBKDF2 spreads the password into p blocks of 128 * r
// bytes, ROMix fills a table of N BlockMix steps and walks it at random, and
// PBKDF2 condenses the result.
#include "strong/scrypt.h"

#include <cstring>

#include "strong/hmac.h"

namespace vesperin {
namespace {

uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }

// Salsa20/8's core on 16 words, in place.
void Salsa208Words(uint32_t b[16]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = b[i];
    for (int round = 0; round < 8; round += 2) {
        x[4] ^= Rotl(x[0] + x[12], 7);   x[8] ^= Rotl(x[4] + x[0], 9);
        x[12] ^= Rotl(x[8] + x[4], 13);  x[0] ^= Rotl(x[12] + x[8], 18);
        x[9] ^= Rotl(x[5] + x[1], 7);    x[13] ^= Rotl(x[9] + x[5], 9);
        x[1] ^= Rotl(x[13] + x[9], 13);  x[5] ^= Rotl(x[1] + x[13], 18);
        x[14] ^= Rotl(x[10] + x[6], 7);  x[2] ^= Rotl(x[14] + x[10], 9);
        x[6] ^= Rotl(x[2] + x[14], 13);  x[10] ^= Rotl(x[6] + x[2], 18);
        x[3] ^= Rotl(x[15] + x[11], 7);  x[7] ^= Rotl(x[3] + x[15], 9);
        x[11] ^= Rotl(x[7] + x[3], 13);  x[15] ^= Rotl(x[11] + x[7], 18);
        x[1] ^= Rotl(x[0] + x[3], 7);    x[2] ^= Rotl(x[1] + x[0], 9);
        x[3] ^= Rotl(x[2] + x[1], 13);   x[0] ^= Rotl(x[3] + x[2], 18);
        x[6] ^= Rotl(x[5] + x[4], 7);    x[7] ^= Rotl(x[6] + x[5], 9);
        x[4] ^= Rotl(x[7] + x[6], 13);   x[5] ^= Rotl(x[4] + x[7], 18);
        x[11] ^= Rotl(x[10] + x[9], 7);  x[8] ^= Rotl(x[11] + x[10], 9);
        x[9] ^= Rotl(x[8] + x[11], 13);  x[10] ^= Rotl(x[9] + x[8], 18);
        x[12] ^= Rotl(x[15] + x[14], 7); x[13] ^= Rotl(x[12] + x[15], 9);
        x[14] ^= Rotl(x[13] + x[12], 13); x[15] ^= Rotl(x[14] + x[13], 18);
    }
    for (int i = 0; i < 16; ++i) b[i] += x[i];
}

// BlockMix over 2r blocks of 16 words: `in` to `out` (separate areas).
void BlockMix(const uint32_t* in, uint32_t* out, int32_t r) {
    uint32_t x[16];
    std::memcpy(x, in + (2 * r - 1) * 16, sizeof x);
    for (int32_t i = 0; i < 2 * r; ++i) {
        for (int j = 0; j < 16; ++j) x[j] ^= in[i * 16 + j];
        Salsa208Words(x);
        // even blocks to the first half, odd ones to the second
        std::memcpy(out + ((i & 1) * r + i / 2) * 16, x, sizeof x);
    }
}

// ROMix on one block of 32r words, with the table `v` (N blocks) and a
// scratch area of two blocks. The words are the block's bytes read
// little-endian, once on the way in and once on the way out.
void RoMix(uint8_t* block, int32_t r, uint32_t n, uint32_t* v, uint32_t* scratch) {
    const int32_t words = 32 * r;
    uint32_t* x = scratch;
    uint32_t* y = scratch + words;
    for (int32_t k = 0; k < words; ++k) x[k] = Load32(block + 4 * k);
    for (uint32_t i = 0; i < n; i += 2) {  // N is even: two steps a turn, no copies
        std::memcpy(v + static_cast<size_t>(i) * words, x, words * sizeof *x);
        BlockMix(x, y, r);
        std::memcpy(v + static_cast<size_t>(i + 1) * words, y, words * sizeof *y);
        BlockMix(y, x, r);
    }
    for (uint32_t i = 0; i < n; i += 2) {
        uint32_t j = x[(2 * r - 1) * 16] & (n - 1);  // Integerify, mod N
        const uint32_t* vj = v + static_cast<size_t>(j) * words;
        for (int32_t k = 0; k < words; ++k) x[k] ^= vj[k];
        BlockMix(x, y, r);
        j = y[(2 * r - 1) * 16] & (n - 1);
        vj = v + static_cast<size_t>(j) * words;
        for (int32_t k = 0; k < words; ++k) y[k] ^= vj[k];
        BlockMix(y, x, r);
    }
    for (int32_t k = 0; k < words; ++k) Store32(block + 4 * k, x[k]);
}

}  // namespace

int64_t ScryptTableBytes(int32_t logN) { return int64_t{128} * 8 << logN; }

void Pbkdf2Sha256(BytesRef password, BytesRef salt, uint32_t iterations, uint8_t* out, int32_t length) {
    HmacSha256 keyed;
    HmacStart(&keyed, password);
    uint8_t u[kSha256Bytes];
    uint8_t t[kSha256Bytes];
    int32_t done = 0;  // [0, length]
    for (uint32_t index = 1; done < length; ++index) {
        uint8_t be[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                         static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
        HmacSha256 mac = keyed;
        HmacAdd(&mac, salt);
        HmacAdd(&mac, BytesRef(be, 4));
        HmacFinish(&mac, u);
        std::memcpy(t, u, kSha256Bytes);
        for (uint32_t i = 1; i < iterations; ++i) {
            mac = keyed;
            HmacAdd(&mac, BytesRef(u, kSha256Bytes));
            HmacFinish(&mac, u);
            for (int k = 0; k < kSha256Bytes; ++k) t[k] ^= u[k];
        }
        const int32_t take = length - done < kSha256Bytes ? length - done : kSha256Bytes;
        std::memcpy(out + done, t, take);
        done += take;
    }
    WipeBytes(&keyed, sizeof keyed);
    WipeBytes(u, sizeof u);
    WipeBytes(t, sizeof t);
}

void Salsa208(uint8_t block[64]) {
    uint32_t b[16];
    for (int i = 0; i < 16; ++i) b[i] = Load32(block + 4 * i);
    Salsa208Words(b);
    for (int i = 0; i < 16; ++i) Store32(block + 4 * i, b[i]);
}

bool ScryptWith(BytesRef password, BytesRef salt, int32_t logN, int32_t r, int32_t p, uint8_t* out,
                int32_t length) {
    if (logN < 1 || logN > kScryptMaxLogN || r < 1 || r > 32 || p < 1 || p > 16) return false;
    const int64_t blockBytes = int64_t{128} * r;
    const int64_t tableBytes = blockBytes << logN;
    // Checked before anything is allocated: the table, p blocks and scratch
    // must fit one int32-sized block each.
    if (tableBytes > INT32_MAX - 64) return false;
    const int32_t bSize = static_cast<int32_t>(blockBytes) * p;
    ByteSet b = ByteSet::Make(bSize);
    Pbkdf2Sha256(password, salt, 1, b.MutableData(), bSize);
    ByteSet table = ByteSet::Make(static_cast<int32_t>(tableBytes));
    ByteSet scratch = ByteSet::Make(static_cast<int32_t>(2 * blockBytes));
    // Blocks from Allocate are aligned for words.
    uint32_t* v = reinterpret_cast<uint32_t*>(table.MutableData());
    uint32_t* work = reinterpret_cast<uint32_t*>(scratch.MutableData());
    for (int32_t i = 0; i < p; ++i) {
        RoMix(b.MutableData() + i * blockBytes, r, uint32_t{1} << logN, v, work);
    }
    Pbkdf2Sha256(password, b, 1, out, length);
    WipeBytes(b.MutableData(), bSize);
    WipeBytes(scratch.MutableData(), static_cast<int32_t>(2 * blockBytes));
    return true;
}

bool Scrypt(BytesRef password, BytesRef salt, int32_t logN, uint8_t* out, int32_t length) {
    return ScryptWith(password, salt, logN, 8, 1, out, length);
}

}  // namespace vesperin
