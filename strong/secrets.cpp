// Comparing and wiping secrets: code the compiler may not cut short.
#include "strong/secrets.h"

#include <cstring>

namespace vesperin {

bool SameSecretBytes(const uint8_t* a, const uint8_t* b, int32_t length) {
    uint8_t difference = 0;
    for (int32_t i = 0; i < length; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// memset, then an empty assembly statement that takes the block and may
// read any memory, so the compiler must keep the stores although the block
// is never read again. (A volatile loop kept them too, a byte at a time: a
// letter of 100 MiB took a tenth of a second to wipe, each time.)
void WipeBytes(void* bytes, int32_t length) {
    if (length <= 0) return;
    std::memset(bytes, 0, static_cast<size_t>(length));
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

}  // namespace vesperin
