// Comparing and wiping secrets: plain loops the compiler may not cut short.
#include "strong/secrets.h"

namespace vesperin {

bool SameSecretBytes(const uint8_t* a, const uint8_t* b, int32_t length) {
    uint8_t difference = 0;
    for (int32_t i = 0; i < length; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// Through a volatile pointer, so the stores stay although the block is
// never read again.
void WipeBytes(void* bytes, int32_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (int32_t i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace vesperin
