// The horizon rule.
#include "letters/horizon.h"

#include "runtime/datetime.h"
#include "seal/sealing.h"

namespace vesperin {
namespace {

// `now` moved on by whole years on the calendar.
int64_t YearsLater(int64_t viewerClock, int32_t years) {
    DateTimeFields f = FieldsFromSeconds(viewerClock);
    f.year += years;
    if (f.year > 9999) return kLatestSecond;  // past the calendar: every moment is within
    if (f.day > DaysInMonth(f.year, f.month)) f.day = DaysInMonth(f.year, f.month);
    return SecondsFromFields(f);
}

}  // namespace

StrongHorizon HorizonOf(int64_t openingUtc, int64_t nowUtc) {
    const int64_t opening = openingUtc + kViewerClockOffsetSeconds;
    const int64_t now = nowUtc + kViewerClockOffsetSeconds;
    if (opening > YearsLater(now, kStrongLimitYears)) return StrongHorizon::kTooFar;
    if (opening > YearsLater(now, kStrongWarnYears)) return StrongHorizon::kFar;
    return StrongHorizon::kNear;
}

bool OpeningRound(const ChainInfo& chain, int64_t openingUtc, uint64_t* round, int64_t* roundUtc) {
    const uint64_t first = RoundAt(chain, openingUtc);
    int64_t time = 0;
    if (!RoundTime(chain, first, &time)) return false;
    *round = first;
    *roundUtc = time;
    return true;
}

}  // namespace vesperin
