// Faults the fuzz targets found, each kept as the smallest case that shows
// it; the inputs themselves stay in tests/fuzz/corpus as regression-* files.
#include <gtest/gtest.h>

#include "runtime/datetime.h"

namespace vesperin {
namespace {

// Before 30 December 1899 a time of day reaching the next midnight once
// landed a day early; those rows are in datetime_test.cpp's whole-second
// AddHours table.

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
