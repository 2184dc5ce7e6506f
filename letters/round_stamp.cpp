// The stamp of a round's time.
#include "letters/round_stamp.h"

#include "runtime/datetime.h"
#include "seal/sealing.h"

namespace vesperin {

Text StampOfRoundTime(int64_t roundUtc) {
    const int64_t moment = roundUtc < kLatestSecond - kViewerClockOffsetSeconds ? roundUtc + kViewerClockOffsetSeconds
                                                                               : kLatestSecond;
    return UnlockStampFor(DateTimeFromSeconds(moment));
}

}  // namespace vesperin
