// The system's random source as sealing takes it. A file of its own: a
// program links the platform's random source (and its imports) only when it
// seals, not when it only opens.
#include "runtime/platform.h"
#include "strong/strong_seal.h"

namespace vesperin {
namespace {

bool FillFromSystem(void*, uint8_t* bytes, int32_t length) { return FillRandomBytes(bytes, length); }

}  // namespace

RandomSource SystemRandom() { return RandomSource{FillFromSystem, nullptr}; }

}  // namespace vesperin
