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
// Whole seconds: the time of day is taken to the nearest second, and the
// result is the value ComposeDateTime gives for the moment reached, so
// midnight is 00:00:00 of the next day and adding n then -n gives v back.
// Negative amounts go back in time.
DateTime AddSeconds(DateTime v, int32_t seconds);
DateTime AddHours(DateTime v, int32_t hours);
int32_t CompareDateTimes(DateTime a, DateTime b);

int32_t DaysInMonth(int32_t year, int32_t month);

}  // namespace vesperin
