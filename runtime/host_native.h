// The native stand-in for the program frame, used by the unit tests,
// fuzzers and benchmarks: blocks come from calloc, fatal errors go to a
// handler the test installs.
#pragma once
#include <cstdint>

namespace vesperin::native {

// Called by FatalError; must not return (tests throw from it). Without a
// handler FatalError prints the number and aborts.
using FatalErrorHandler = void (*)(int32_t number);
void SetFatalErrorHandler(FatalErrorHandler handler);

// Blocks handed out by Allocate and not yet released.
int64_t LiveBlockCount();

// Overrides for the clock and tick count; tests set them to fixed values.
void SetTickCount(uint32_t ticks);
void ClearTickCount();
void SetLocalClock(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
void ClearLocalClock();

}  // namespace vesperin::native
