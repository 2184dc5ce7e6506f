// Calendar moments as plain fields and as seconds since 1970-01-01 UTC, and
// their ISO 8601 texts. The core counts days as doubles on the viewer's
// clock; the command line also needs exact instants to compare with this
// computer's clock and to show local times.
#pragma once
#include <cstdint>
#include <string>

namespace vesperin::cli {

// The viewer's clock runs at GMT+8 (ViewerClockFromUtc); the command line
// needs the same shift as plain seconds.
inline constexpr int32_t kViewerClockOffsetSeconds = 8 * 3600;

struct CivilTime {
    int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

bool operator==(const CivilTime& a, const CivilTime& b);
inline bool operator!=(const CivilTime& a, const CivilTime& b) { return !(a == b); }

// Proleptic Gregorian; fields must be in range (month 1..12 and so on).
int64_t SecondsFromCivil(const CivilTime& t);
CivilTime CivilFromSeconds(int64_t seconds);

// "2027-05-01T09:00:00" followed by "Z" for offset 0 when zulu is set, else
// "+08:00" / "-05:30".
std::string IsoText(const CivilTime& t, int32_t offsetSeconds, bool zulu = false);
std::string OffsetText(int32_t offsetSeconds);  // "+08:00"

}  // namespace vesperin::cli
