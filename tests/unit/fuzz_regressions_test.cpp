// Faults the fuzz targets found, each kept as the smallest case that shows
// it; the inputs themselves stay in tests/fuzz/corpus as regression-* files.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/datetime.h"

namespace vesperin {
namespace {

// A value on the continuous time scale: before day 0 the time of day counts
// forward from the start of its day, as CompareDateTimes orders them.
double OnTimeScale(DateTime v) {
    return v >= 0 ? v : 2 * std::trunc(v) - v;
}

// Before 30 December 1899 a time of day that reaches the next midnight must
// land on the next day. 330-01-20 16:00 plus 8 hours gave 330-01-19 00:00:
// the sum -(573410 + 0.99999999999) rounded to -573411.0, a day earlier
// instead of a day later (fuzz_text_to_datetime, "0330012016").
TEST(FuzzRegressions, AddHoursReachingMidnightBeforeDayZeroMovesForward) {
    const struct {
        DateTimeFields from;
        int32_t hours;
        DateTimeFields expected;
    } cases[] = {
        {{330, 1, 20, 16, 0, 0}, 8, {330, 1, 21, 0, 0, 0}},
        {{1899, 12, 28, 16, 0, 0}, 8, {1899, 12, 29, 0, 0, 0}},
        {{1899, 12, 29, 16, 0, 0}, 8, {1899, 12, 30, 0, 0, 0}},
        {{100, 1, 1, 23, 0, 0}, 1, {100, 1, 2, 0, 0, 0}},
        {{2013, 4, 26, 16, 0, 0}, 8, {2013, 4, 27, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DateTimeFields& f = c.from;
        const DateTime v = ComposeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
        const DateTime later = AddHours(v, c.hours);
        const DateTimeFields& e = c.expected;
        const DateTime expected = ComposeDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second);
        EXPECT_EQ(CompareDateTimes(later, v), 1) << f.year << "-" << f.month << "-" << f.day;
        // On the time scale, since the next midnight may come out as the
        // last representable instant before it, but never as another day.
        EXPECT_NEAR(OnTimeScale(later), OnTimeScale(expected), 1e-9) << f.year << "-" << f.month << "-" << f.day;
    }
}

// The times of 1 January 100 lie numerically below the earliest date-time
// (-657434.0 is its midnight, -657434.333 its 08:00), and were limited to
// that midnight before being put on the time scale, so every time of the
// day compared equal to every other: a network time of 08:00 (an unknown
// month name) counted as reached for a stamp of 09:00.
TEST(FuzzRegressions, TimesOfTheEarliestDayKeepTheirOrder) {
    const DateTime midnight = kEarliestDateTime;
    const DateTime eight = AddHours(kEarliestDateTime, 8);
    const DateTime nine = ComposeDateTime(100, 1, 1, 9, 0, 0);
    const struct {
        DateTime a, b;
        int32_t expected;
    } cases[] = {
        {eight, midnight, 1},
        {nine, eight, 1},
        {eight, eight, 0},
        // The day before still counts as the earliest midnight, at any time.
        {ComposeDateTime(99, 12, 31, 0, 0, 0), midnight, 0},
        {ComposeDateTime(99, 12, 31, 23, 59, 59), midnight, 0},
        {-1e300, midnight, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareDateTimes(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareDateTimes(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace vesperin
