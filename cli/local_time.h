// This computer's clock and time zone: the one part of the date handling
// that differs between the native build (the C library's rules, so TZ works)
// and Windows (the system's time zone).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/datetime.h"

namespace vesperin::cli {

struct LocalTime {
    DateTimeFields fields{1970, 1, 1, 0, 0, 0};
    int32_t offsetSeconds = 0;  // east of UTC
    std::string zone;           // an abbreviation such as "CEST", or empty
};

// Seconds since 1970 (UTC) by this computer's clock.
int64_t NowUtcSeconds();

// The local wall-clock time of an instant; false when the system cannot say.
bool LocalFromUtc(int64_t utcSeconds, LocalTime* out);

// The instant a local wall-clock time names. A time the clocks skip (the
// hour lost when summer time starts) is refused with a reason; a time that
// occurs twice is taken as the first one.
bool UtcFromLocal(const DateTimeFields& local, int64_t* utcSeconds, std::string* error);

}  // namespace vesperin::cli
