// The system's cryptographic random source for the strong seal's keys:
// BCryptGenRandom with the system-preferred generator (Vista and later).
// A failure is reported, never replaced by something weaker. In a file of
// its own so that only programs that seal link it (and import bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>

#include "runtime/platform.h"

namespace vesperin {

bool FillRandomBytes(uint8_t* bytes, int32_t length) {
    if (length <= 0) return length == 0;
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return status >= 0;
}

}  // namespace vesperin
