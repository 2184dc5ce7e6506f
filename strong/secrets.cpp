// Comparing and wiping secrets: code the compiler may not cut short.
#include "strong/secrets.h"

#include <cstring>

namespace vesperin {

bool SameSecretBytes(const uint8_t* a, const uint8_t* b, int32_t length) {
    uint8_t difference = 0;
    for (int32_t i = 0; i < length; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

namespace {
// memset called through a volatile pointer: the compiler cannot know which
// function it calls, so the stores stay although the block is never read
// again. (A volatile loop kept them too, a byte at a time: a letter of
// 100 MiB took a tenth of a second to wipe, and opening wipes it twice.)
void* (*volatile const gWipe)(void*, int, size_t) = std::memset;
}  // namespace

void WipeBytes(void* bytes, int32_t length) {
    if (length > 0) gWipe(bytes, 0, static_cast<size_t>(length));
}

}  // namespace vesperin
