// Date-time values: a double counting days since 30 December 1899, with the
// time of day as the fraction (for negative values the time of day is the
// absolute value of the fraction: 29 December 1899 06:00 is -1.25).
// Calendar: proleptic Gregorian.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

using DateTime = double;

inline constexpr DateTime kEarliestDateTime = -657434.0;  // 1 January 100, 00:00:00
inline constexpr DateTime kLatestDateTime = 2958465.0;    // 31 December 9999, 00:00:00

// The calendar arithmetic is exact for these years; ComposeDateTime limits
// its year to them and DecomposeDateTime its value to their days. Every year
// outside 100..9999 compares as one of the range's ends anyway.
inline constexpr int32_t kMaxCalendarYear = 999999;

struct DateTimeFields {
    int32_t year, month, day, hour, minute, second;
};

inline bool operator==(const DateTimeFields& a, const DateTimeFields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}
inline bool operator!=(const DateTimeFields& a, const DateTimeFields& b) { return !(a == b); }

// Fields as validated by TextToDateTime or read from a clock: month 1..12
// (others carry into the year), day within a few thousand of the month.
DateTime ComposeDateTime(int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second);
DateTimeFields DecomposeDateTime(DateTime v);
Text DateTimeToText(DateTime v);
DateTime TextToDateTime(TextRef t);  // kEarliestDateTime when it does not convert
// Like TextToDateTime, but says whether the text converted at all, so callers
// can tell a rejected text from a stamp of 1 January 100.
bool TryTextToDateTime(TextRef t, DateTime* out);
DateTime AddHours(DateTime v, int32_t hours);
int32_t CompareDateTimes(DateTime a, DateTime b);

// Whole seconds since 1 January 1970 00:00:00 on the same clock (no leap
// seconds), as clocks and time zones count. The conversions are exact from
// 1 January 1 to 31 December 10000: the years 100..9999 and more than a
// day either side, so a moment of those years taken to any time zone stays
// exact. Seconds outside are limited to that range.
inline constexpr int64_t kEarliestSecond = -62135596800;  // 1 January 1, 00:00:00
inline constexpr int64_t kLatestSecond = 253433923199;    // 31 December 10000, 23:59:59
DateTimeFields FieldsFromSeconds(int64_t seconds);
// Fields as validated (month 1..12, day within the month, time within the
// day); the year is limited to kMaxCalendarYear.
int64_t SecondsFromFields(const DateTimeFields& f);
DateTime DateTimeFromSeconds(int64_t seconds);
// The value's moment to the nearest second, as DecomposeDateTime reads it.
int64_t SecondsFromDateTime(DateTime v);

int32_t DaysInMonth(int32_t year, int32_t month);

}  // namespace vesperin
