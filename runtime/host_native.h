// The native stand-in for the program frame, used by the unit tests,
// fuzzers and benchmarks: blocks come from calloc and are counted.
#pragma once
#include <cstdint>

namespace vesperin::native {

// Blocks handed out by Allocate and not yet released.
int64_t LiveBlockCount();

// The bytes Allocate has handed out in all, released or not: a reader that
// joins its input piece by piece shows here long before it shows in time.
int64_t AllocatedBytes();

// While a needle is set, counts the blocks given back that still hold it:
// a test seals or opens a letter of a marked text and expects none, since
// every copy of a letter must be wiped before its block goes back. An
// empty needle stops the watch.
void WatchReleasedBlocksFor(const void* needle, int32_t length);
int64_t ReleasedBlocksHoldingTheNeedle();

// Overrides for the tick count; tests set it to fixed values.
void SetTickCount(uint32_t ticks);
void ClearTickCount();

}  // namespace vesperin::native
