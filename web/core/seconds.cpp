#include "web/core/seconds.h"

#include "seal/nettime.h"
#include "seal/sealing.h"

namespace vesperin {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr DateTime kDay1970 = 25569.0;  // 1 January 1970 as a DateTime

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                    // [0, 399]
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    return era * 146097 + doe - 719468;
}

}  // namespace

DateTime ViewerClockFromSeconds(int64_t utcSeconds) {
    int64_t days = utcSeconds / kSecondsPerDay;
    int64_t second = utcSeconds % kSecondsPerDay;
    if (second < 0) {
        second += kSecondsPerDay;
        --days;
    }
    // A whole day count is exact in a double, and so are its fields.
    const DateTimeFields date = DecomposeDateTime(kDay1970 + static_cast<DateTime>(days));
    const DateTime utc = ComposeDateTime(date.year, date.month, date.day, static_cast<int32_t>(second / 3600),
                                         static_cast<int32_t>(second / 60 % 60), static_cast<int32_t>(second % 60));
    return ViewerClockFromUtc(utc);
}

int64_t SecondsFromViewerClock(DateTime moment) {
    const DateTimeFields f = DecomposeDateTime(moment);
    return DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second -
           int64_t{kNetworkTimeShiftHours} * 3600;
}

}  // namespace vesperin
