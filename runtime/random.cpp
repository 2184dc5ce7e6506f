// The random numbers behind the cipher's salt, and the bitwise folds.
#include "runtime/random.h"

#include "runtime/platform.h"

namespace vesperin {
namespace {

// The generator's state; the C runtime starts as if seeded with 1.
uint32_t g_state = 1;

// The C runtime's rand(): a linear congruential step, 15 bits out.
int32_t NextRandom() {
    g_state = g_state * 214013u + 2531011u;  // wraps modulo 2^32
    return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}

}  // namespace

void SeedRandom() { SeedRandom(TickCount()); }

void SeedRandom(uint32_t seed) { g_state = seed; }

int32_t RandomNumber() { return RandomNumber(0, 0x7FFFFFFF); }

int32_t RandomNumber(int32_t lower, int32_t upper) {
    int32_t lo = lower < 0 ? 0 : lower;
    int32_t hi = upper < 0 ? 0 : upper;
    if (lo > hi) {
        const int32_t swap = lo;
        lo = hi;
        hi = swap;
    }
    if (lo == hi) return lo;  // nothing to choose: the generator is left alone
    int64_t span = int64_t{hi} - lo;
    if (span > 0x7FFFFFFE) span = 0x7FFFFFFE;
    // rand() is never negative, so |r| is r; the sum stays within lo..hi.
    return static_cast<int32_t>(lo + NextRandom() % (span + 1));
}

int32_t BitAnd(int32_t a, int32_t b) { return a & b; }

int32_t BitXor(int32_t a, int32_t b) { return a ^ b; }

}  // namespace vesperin
