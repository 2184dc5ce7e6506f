// CRC-32 for the native command line and its benchmarks alone: on an x86-64
// processor with carry-less multiplication (PCLMULQDQ, and SSE4.1), the
// bytes are folded 64 at a time in four 128-bit lanes and the remainder
// reduced to 32 bits (Barrett's reduction), as Intel's paper "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ" lays out for the
// reflected polynomial; short runs and other processors take zlib's crc32.
// A letter of a hundred megabytes then costs a few milliseconds where
// strong/crc32.cpp's eight tables, which the viewers, the page and
// vesperin.exe keep (their size counts), take a tenth of a second. The
// same CRC, held to zlib's on every length and alignment and to the pinned
// archives (cmake/native.cmake's release tests).
#include "strong/crc32.h"

#include <cstring>

#include "zlib.h"

#if defined(__x86_64__)
#include "smmintrin.h"
#include "wmmintrin.h"
#endif

namespace vesperin {
namespace {

// zlib's, which takes no bytes at a null pointer to ask for the first
// value (0): no bytes give back the CRC they follow.
uint32_t Zlib(uint32_t crc, const uint8_t* p, int32_t n) {
    return n > 0 ? static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n))) : crc;
}

#if defined(__x86_64__)

#define VESPERIN_FOLDING __attribute__((target("pclmul,sse4.1")))

VESPERIN_FOLDING inline __m128i Load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// `x` carried 128 (or 512) bits ahead by the constants `k`, and the next bytes added.
VESPERIN_FOLDING inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC register (inverted, as the CRC runs it) after `n` bytes, n >= 64
// and a multiple of 16. The constants are x^k mod P for the reflected
// polynomial, and P' and Barrett's mu for the reduction.
VESPERIN_FOLDING uint32_t Folded(uint32_t inverted, const uint8_t* p, int32_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // 4 x 128 bits ahead
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // 128 bits ahead
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);  // mu, P'
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(inverted)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; n >= 16; n -= 16, p += 16) x1 = Fold(x1, k3k4, Load(p));
    // 128 bits to 64, then to 32 (each adding the zeros a CRC appends).
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    // Barrett's reduction, bit-reflected.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

#undef VESPERIN_FOLDING

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

}  // namespace

Crc32::Crc32() {}

uint32_t Crc32::Of(BytesRef bytes, uint32_t crc) const {
#if defined(__x86_64__)
    if (bytes.n >= 64 && CanFold()) {
        const int32_t folded = bytes.n & ~15;
        const uint32_t c = ~Folded(~crc, bytes.p, folded);
        return Zlib(c, bytes.p + folded, bytes.n - folded);
    }
#endif
    return Zlib(crc, bytes.p, bytes.n);
}

// A piece at a time, each taken while the copy just made holds it in the
// cache: one pass over a file of a hundred megabytes where two were.
uint32_t Crc32::CopyOf(uint8_t* out, BytesRef bytes) const {
    constexpr int32_t kPiece = 64 * 1024;
    uint32_t crc = 0;
    for (int32_t done = 0; done < bytes.n; done += kPiece) {
        const int32_t n = bytes.n - done < kPiece ? bytes.n - done : kPiece;
        std::memcpy(out + done, bytes.p + done, static_cast<size_t>(n));
        crc = Of(BytesRef(out + done, n), crc);
    }
    return crc;
}

}  // namespace vesperin
