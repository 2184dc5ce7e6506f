// Secrets' own two operations, for every file that holds a key, a tag or a
// letter: comparing in time that does not depend on the bytes, and wiping
// before a block goes back. The constant-time check
// (tests/strong/constant_time_check.cpp) runs the comparison under Valgrind.
#pragma once
#include <cstdint>

namespace vesperin {

// Compares two runs of equal length in time that does not depend on where
// they differ: for tags and keys.
bool SameSecretBytes(const uint8_t* a, const uint8_t* b, int32_t length);

// Overwrites a block of key material before it is given back.
void WipeBytes(void* bytes, int32_t length);

}  // namespace vesperin
