// scrypt (RFC 7914): PBKDF2 spreads the password into p blocks of 128 * r
// bytes, ROMix fills a table of N BlockMix steps and walks it at random, and
// PBKDF2 condenses the result.
#include "strong/scrypt.h"

#include <cstring>

#include "strong/hmac.h"
#include "strong/little_endian.h"
#include "strong/secrets.h"

namespace vesperin {
namespace {

// Salsa20's quarter-rounds of one double round, as (a, b, c, d): b ^= (a +
// d) <<< 7, c ^= (b + a) <<< 9, d ^= (c + b) <<< 13, a ^= (d + c) <<< 18;
// the four columns, then the four rows. A loop over this table rather than
// the rounds written out: the viewer's size counts, a block's speed hardly.
const uint8_t kSalsaQuarters[32] = {
    0, 4, 8, 12,  5, 9, 13, 1,  10, 14, 2, 6,  15, 3, 7, 11,
    0, 1, 2, 3,   5, 6, 7, 4,   10, 11, 8, 9,  15, 12, 13, 14,
};

// Salsa20/8's core on 16 words, in place.
void Salsa208Words(uint32_t b[16]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = b[i];
    for (int step = 0; step < 4 * 32; step += 4) {  // four double rounds of eight quarter-rounds
        const uint8_t* q = kSalsaQuarters + step % 32;
        uint32_t& a = x[q[0]];
        uint32_t& b1 = x[q[1]];
        uint32_t& c = x[q[2]];
        uint32_t& d = x[q[3]];
        b1 ^= Rotl(a + d, 7);
        c ^= Rotl(b1 + a, 9);
        d ^= Rotl(c + b1, 13);
        a ^= Rotl(d + c, 18);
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

// The inner steps below are declared for their checks alone
// (tests/strong/primitive_steps.h); the programs call Scrypt.

int64_t ScryptTableBytes(int32_t logN, int32_t r) { return int64_t{128} * r << logN; }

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
    const int64_t tableBytes = ScryptTableBytes(logN, r);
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
    // The table starts with PBKDF2(password, salt): left in freed memory it
    // would let the password be guessed cheaply. One pass, against the
    // work factor's 2N.
    WipeBytes(table.MutableData(), static_cast<int32_t>(tableBytes));
    WipeBytes(b.MutableData(), bSize);
    WipeBytes(scratch.MutableData(), static_cast<int32_t>(2 * blockBytes));
    return true;
}

bool Scrypt(BytesRef password, BytesRef salt, int32_t logN, uint8_t* out, int32_t length) {
    return ScryptWith(password, salt, logN, 8, 1, out, length);
}

}  // namespace vesperin
