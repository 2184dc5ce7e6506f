// The native stand-in for the program frame, used by the unit tests,
// fuzzers and benchmarks: blocks come from calloc and are counted.
#pragma once
#include <cstdint>

namespace vesperin::native {

// Blocks handed out by Allocate and not yet released.
int64_t LiveBlockCount();

// Overrides for the tick count; tests set it to fixed values.
void SetTickCount(uint32_t ticks);
void ClearTickCount();

}  // namespace vesperin::native
