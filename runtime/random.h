// The random numbers behind the cipher's salt.
// The generator is the classic C runtime linear congruential one (values
// 0..32767), kept here so both the programs and the native tests draw from
// the same sequence for the same seed.
#pragma once
#include <cstdint>

namespace vesperin {

void SeedRandom();              // seeds from the tick count
void SeedRandom(uint32_t seed);
int32_t RandomNumber();         // 0..32767

}  // namespace vesperin
