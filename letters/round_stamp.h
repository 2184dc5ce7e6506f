// The moment people read for a strong letter: its round's time on the
// viewer's clock (GMT+8), as the stamp the classic seal writes
// ("2030年1月1日8时"): what the too-early message, the command line and
// the builder's report name.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The stamp of a round's time (seconds since 1970 UTC). The readers refuse
// rounds past the calendar (kLatestRoundTime); a later time is shown as the
// calendar's last second rather than wrap.
Text StampOfRoundTime(int64_t roundUtc);

}  // namespace vesperin
