// The system's cryptographic random source, which the strong seal's keys
// come from (FillRandomBytes in runtime/platform.h): BCryptGenRandom with
// the system-preferred generator. Windows has that generator from 7 on
// (bcrypt.dll came with Vista, which refuses the flag): where it is
// missing, a program that links this still starts and seals classically.
#pragma once

namespace vesperin {

// Whether this Windows gives random bytes from the system-preferred
// generator; asked before a strong seal is begun.
bool HasSystemRandom();

}  // namespace vesperin
