// Seconds since 1970 UTC and the viewer's clock (GMT+8) as the core's
// DateTime, converted exactly: through the calendar's fields, so a moment
// compares equal to the stamp that names it.
#pragma once
#include <cstdint>

#include "runtime/datetime.h"

namespace vesperin {

DateTime ViewerClockFromSeconds(int64_t utcSeconds);
int64_t SecondsFromViewerClock(DateTime moment);

}  // namespace vesperin
