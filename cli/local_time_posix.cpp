// Local time by the C library's time zone rules (TZ, /etc/localtime).
#include <time.h>

#include "cli/iso8601.h"
#include "cli/local_time.h"

namespace vesperin::cli {

int64_t NowUtcSeconds() { return static_cast<int64_t>(time(nullptr)); }

bool LocalFromUtc(int64_t utcSeconds, LocalTime* out) {
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return false;
    out->fields = DateTimeFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour,        local.tm_min,     local.tm_sec};
    out->offsetSeconds = static_cast<int32_t>(SecondsFromFields(out->fields) - utcSeconds);
    char zone[64];
    out->zone = strftime(zone, sizeof zone, "%Z", &local) > 0 ? zone : "";
    return true;
}

bool UtcFromLocal(const DateTimeFields& wanted, int64_t* utcSeconds, std::string* error) {
    tzset();
    // Each reading of the wall-clock time (as standard time, as summer time,
    // as the zone's rules say) that converts back to it names a real instant;
    // mktime moves a skipped time to a real one, which the check refuses.
    bool found = false;
    int64_t earliest = 0;
    for (int isdst : {-1, 0, 1}) {
        struct tm local {};
        local.tm_year = wanted.year - 1900;
        local.tm_mon = wanted.month - 1;
        local.tm_mday = wanted.day;
        local.tm_hour = wanted.hour;
        local.tm_min = wanted.minute;
        local.tm_sec = wanted.second;
        local.tm_isdst = isdst;
        const int64_t t = static_cast<int64_t>(mktime(&local));
        LocalTime back;
        if (!LocalFromUtc(t, &back) || back.fields != wanted) continue;
        if (!found || t < earliest) earliest = t;
        found = true;
    }
    if (!found) {
        *error = IsoText(wanted, 0).substr(0, 19) +
                 " does not exist in the local time zone (the clocks skip it); give an offset such as +08:00";
        return false;
    }
    *utcSeconds = earliest;
    return true;
}

}  // namespace vesperin::cli
