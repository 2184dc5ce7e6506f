// The random numbers behind the cipher's salt.
#include "runtime/random.h"

#include "runtime/platform.h"

namespace vesperin {
namespace {

// The generator's state XOR 1: the C runtime starts as if seeded with 1, and
// a zero-initialised variable costs the programs no initialised data.
uint32_t g_stateXorOne = 0;

}  // namespace

void SeedRandom() { SeedRandom(TickCount()); }

void SeedRandom(uint32_t seed) { g_stateXorOne = seed ^ 1u; }

// The C runtime's rand(): a linear congruential step, 15 bits out.
int32_t RandomNumber() {
    const uint32_t state = (g_stateXorOne ^ 1u) * 214013u + 2531011u;  // wraps modulo 2^32
    g_stateXorOne = state ^ 1u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

}  // namespace vesperin
