// The builder's strong seal: how far ahead it may open, the notice the user
// reads before sealing strongly, and the sealed file itself.
#pragma once
#include <windows.h>

#include <cstdint>

#include "runtime/datetime.h"
#include "runtime/text.h"
#include "win/utf16.h"

namespace vesperin {

// drand's maintainers speak of a horizon of a few years. Beyond
// kStrongWarnYears the notice says the risk is greater; beyond
// kStrongLimitYears the builder refuses: nobody can say the network will
// still run then, and a letter whose round never comes never opens. The
// classic seal takes any date.
inline constexpr int32_t kStrongWarnYears = 3;
inline constexpr int32_t kStrongLimitYears = 10;

enum class StrongHorizon { kNear, kFar, kTooFar };

// Where `moment` lies from `now` (both on one clock): the same day and time
// of day `years` later (28 February for a 29 February that year lacks) is
// still within.
StrongHorizon HorizonOf(DateTime moment, DateTime now);

// Shows the notice over `owner`; true when the user goes on to seal.
bool ConfirmStrongSeal(HWND owner, StrongHorizon horizon);

// The letter and password (UTF-16, as the windows hold them) as UTF-8,
// exactly as they are; false after naming a broken character. Asked before
// the notice, so that nobody reads it only to be told the letter is at fault.
bool StrongTexts(const WideText& letter, const WideText& password, ByteSet* letterUtf8, ByteSet* passwordUtf8);

// The strong sealed file of the UTF-8 letter and password locked to
// quicknet's first round at or after `utcMoment` (seconds since 1970 UTC),
// naming the default relays, read back before it is handed on. False after
// saying why not.
bool BuildStrongFile(BytesRef letter, BytesRef password, int64_t utcMoment, ByteSet* file);

}  // namespace vesperin
