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

struct DateTimeFields {
    int32_t year, month, day, hour, minute, second;
};

DateTime ComposeDateTime(int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second);
DateTimeFields DecomposeDateTime(DateTime v);
DateTime CurrentDateTime();  // the local clock, whole seconds
DateTime TimeOfDay(DateTime v);  // same time of day on 1 January 2000
Text DateTimeToText(DateTime v);
DateTime TextToDateTime(TextRef t);  // kEarliestDateTime when it does not convert
// Like TextToDateTime, but says whether the text converted at all, so callers
// can tell a rejected text from a stamp of 1 January 100.
bool TryTextToDateTime(TextRef t, DateTime* out);
DateTime AddHours(DateTime v, int32_t hours);  // negative hours go back in time
int32_t CompareDateTimes(DateTime a, DateTime b);

int32_t DaysInMonth(int32_t year, int32_t month);

}  // namespace vesperin
