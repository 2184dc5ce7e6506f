// Date-time values: day numbers against an independent calendar, the text
// form, the date-time text scanner, adding hours and ordering.
#include "runtime/datetime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "runtime/gbk.h"
#include "runtime/host_native.h"

namespace vesperin {
namespace {

// Seconds since midnight as the fraction ComposeDateTime adds.
double Fraction(int32_t seconds) { return seconds * 1.1574074074074073e-05; }

std::string Fields(const DateTimeFields& f) {
    char s[96];
    std::snprintf(s, sizeof s, "%d-%d-%d %d:%d:%d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return s;
}

std::string Fields(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    return Fields(DateTimeFields{y, mo, d, h, mi, s});
}

bool Same(const DateTimeFields& f, int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi,
          int32_t s) {
    return f.year == y && f.month == mo && f.day == d && f.hour == h && f.minute == mi &&
           f.second == s;
}

// The text form built independently: "%d年%d月%d日" then the time part up to
// the last unit that is not zero.
std::string ExpectedText(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    char t[128];
    int n = std::snprintf(t, sizeof t, "%d年%d月%d日", y, mo, d);
    if (s != 0) {
        std::snprintf(t + n, sizeof t - n, "%d时%d分%d秒", h, mi, s);
    } else if (mi != 0) {
        std::snprintf(t + n, sizeof t - n, "%d时%d分", h, mi);
    } else if (h != 0) {
        std::snprintf(t + n, sizeof t - n, "%d时", h);
    }
    return t;
}

struct ComposeCase {
    int32_t y, mo, d, h, mi, s;
    double expected;
};

TEST(DateTimeCompose, KnownValues) {
    const ComposeCase cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 31, 0, 0, 0, 1.0},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {1900, 3, 1, 0, 0, 0, 61.0},  // 1900 has no 29 February
        {1899, 12, 29, 0, 0, 0, -1.0},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {1899, 12, 30, 6, 0, 0, 0.25},
        {1899, 1, 1, 0, 0, 0, -363.0},
        {1898, 12, 31, 0, 0, 0, -364.0},
        {1900, 12, 31, 0, 0, 0, 366.0},
        {2000, 1, 1, 0, 0, 0, 36526.0},
        {100, 1, 1, 0, 0, 0, kEarliestDateTime},
        {9999, 12, 31, 0, 0, 0, kLatestDateTime},
        // The time fraction is its own product, added to the day number.
        {2013, 4, 26, 12, 30, 45, 41390.0 + Fraction(45045)},
        {100, 1, 1, 8, 0, 0, -(657434.0 + Fraction(28800))},
        {1899, 12, 29, 23, 59, 59, -(1.0 + Fraction(86399))},
    };
    for (const ComposeCase& c : cases) {
        EXPECT_EQ(ComposeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected)
            << Fields(c.y, c.mo, c.d, c.h, c.mi, c.s);
    }
    EXPECT_DOUBLE_EQ(ComposeDateTime(2013, 4, 26, 12, 30, 45), 41390.52135416667);
}

TEST(DateTimeCompose, YearsBeyondTheCalendarAreLimitedToIt) {
    // Far beyond the years the programs compare in (100..9999), a year is
    // limited to the calendar's own range instead of overflowing; within it
    // every day comes back.
    const struct {
        int32_t year, expected;
    } cases[] = {
        {INT32_MAX, kMaxCalendarYear}, {1000000000, kMaxCalendarYear}, {kMaxCalendarYear + 1, kMaxCalendarYear},
        {kMaxCalendarYear, kMaxCalendarYear}, {-kMaxCalendarYear, -kMaxCalendarYear},
        {INT32_MIN, -kMaxCalendarYear}, {0, 0}, {-1, -1}, {1, 1},
    };
    for (const auto& c : cases) {
        for (int32_t mo : {1, 2, 12}) {
            const int32_t d = mo == 2 ? 28 : 31;
            const DateTime v = ComposeDateTime(c.year, mo, d, 0, 0, 0);
            ASSERT_TRUE(std::isfinite(v)) << c.year;
            EXPECT_EQ(Fields(DecomposeDateTime(v)), Fields(c.expected, mo, d, 0, 0, 0)) << c.year;
        }
    }
    // Months carry into the year even at the limit.
    EXPECT_EQ(Fields(DecomposeDateTime(ComposeDateTime(2013, 13, 1, 0, 0, 0))), Fields(2014, 1, 1, 0, 0, 0));
    EXPECT_EQ(Fields(DecomposeDateTime(ComposeDateTime(2013, 0, 1, 0, 0, 0))), Fields(2012, 12, 1, 0, 0, 0));
}

TEST(DateTimeDecompose, KnownValues) {
    struct Case {
        double v;
        DateTimeFields expected;
    };
    const Case cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {1.0, {1899, 12, 31, 0, 0, 0}},
        {2.0, {1900, 1, 1, 0, 0, 0}},
        {-1.0, {1899, 12, 29, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},
        {0.25, {1899, 12, 30, 6, 0, 0}},
        {-364.0, {1898, 12, 31, 0, 0, 0}},
        {366.0, {1900, 12, 31, 0, 0, 0}},
        {41390.52135416667, {2013, 4, 26, 12, 30, 45}},
        {kEarliestDateTime, {100, 1, 1, 0, 0, 0}},
        {kLatestDateTime, {9999, 12, 31, 0, 0, 0}},
        // Rounding to the second: a time within half a second of midnight
        // stays on its own day as 24:00:00.
        {41390.0 + 86399.6 / 86400.0, {2013, 4, 26, 24, 0, 0}},
        {-(1.0 + 86399.6 / 86400.0), {1899, 12, 29, 24, 0, 0}},
        {41390.0 + 86399.4 / 86400.0, {2013, 4, 26, 23, 59, 59}},
        {41390.0 + 0.4 / 86400.0, {2013, 4, 26, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fields(DecomposeDateTime(c.v)), Fields(c.expected)) << c.v;
    }
}

TEST(DateTimeDecompose, NonFiniteAndHugeValuesAreLimited) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Fields(DecomposeDateTime(inf)), Fields(kMaxCalendarYear, 12, 31, 0, 0, 0));
    EXPECT_EQ(DecomposeDateTime(1e300).year, kMaxCalendarYear);
    EXPECT_EQ(Fields(DecomposeDateTime(-inf)), Fields(-kMaxCalendarYear, 1, 1, 0, 0, 0));
    EXPECT_EQ(DecomposeDateTime(-1e300).year, -kMaxCalendarYear);
    EXPECT_EQ(Fields(DecomposeDateTime(std::nan(""))), Fields(1899, 12, 30, 0, 0, 0));
}

// Days since 1 January 1970 by the C library's own (proleptic Gregorian)
// calendar. <chrono>'s calendar would do as well, but C++20's <chrono> does
// not compile with the GBK execution character set these tests use.
int64_t LibraryDays(int32_t y, int32_t mo, int32_t d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    return static_cast<int64_t>(timegm(&tm)) / 86400;
}

// The value of a day number (days since 30 December 1899) at a second of
// that day, through the seconds since 1970.
DateTime AtSecondOfDay(int32_t day, int32_t second) {
    return DateTimeFromSeconds((int64_t{day} - 25569) * 86400 + second);
}

TEST(DateTimeRoundTrip, EveryDayFromEarliestToLatest) {
    // Against the C library's calendar: each day's number, its fields back,
    // its text and the text read back; each day also at a time of day that
    // walks through the seconds, and the ordering across midnight.
    const int64_t epoch = LibraryDays(1899, 12, 30);
    const int64_t first = LibraryDays(100, 1, 1);
    const int64_t last = LibraryDays(9999, 12, 31);
    ASSERT_EQ(last - first, 3615899);
    int64_t failures = 0;
    auto fail = [&](int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s,
                    const std::string& what) {
        ADD_FAILURE() << Fields(y, mo, d, h, mi, s) << ": " << what;
        ++failures;
    };
    DateTime previousEvening = 0;
    for (int64_t day = first; day <= last && failures < 10; ++day) {
        const std::time_t at = static_cast<std::time_t>(day * 86400);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&at, &tm), nullptr);
        const int32_t y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
        const int64_t number = day - epoch;

        const DateTime midnight = ComposeDateTime(y, mo, d, 0, 0, 0);
        if (midnight != static_cast<double>(number)) {
            fail(y, mo, d, 0, 0, 0, std::to_string(midnight) + " instead of " + std::to_string(number));
            continue;
        }
        if (!Same(DecomposeDateTime(midnight), y, mo, d, 0, 0, 0)) {
            fail(y, mo, d, 0, 0, 0, "decomposes to " + Fields(DecomposeDateTime(midnight)));
        }
        if (day != first && CompareDateTimes(previousEvening, midnight) != -1) {
            fail(y, mo, d, 0, 0, 0, "not later than 23:59:59 the day before");
        }
        previousEvening = ComposeDateTime(y, mo, d, 23, 59, 59);

        const int32_t second = static_cast<int32_t>((number * 7919 % 86400 + 86400) % 86400);
        const int32_t h = second / 3600, mi = second % 3600 / 60, s = second % 60;
        const DateTime v = ComposeDateTime(y, mo, d, h, mi, s);
        const double expected = number >= 0 ? static_cast<double>(number) + Fraction(second)
                                             : -(static_cast<double>(-number) + Fraction(second));
        if (v != expected) fail(y, mo, d, h, mi, s, std::to_string(v) + " instead of " + std::to_string(expected));
        if (!Same(DecomposeDateTime(v), y, mo, d, h, mi, s)) {
            fail(y, mo, d, h, mi, s, "decomposes to " + Fields(DecomposeDateTime(v)));
        }
        // Midnight and the walking time of day take turns, so both text
        // shapes (with and without a time part) are read back every day.
        const DateTime shown = (day & 1) ? v : midnight;
        const Text text = DateTimeToText(shown);
        const std::string expectedText = (day & 1) ? ExpectedText(y, mo, d, h, mi, s)
                                                   : ExpectedText(y, mo, d, 0, 0, 0);
        if (text.c_str() != expectedText) fail(y, mo, d, h, mi, s, std::string("text ") + text.c_str());
        DateTime back = 0;
        if (!TryTextToDateTime(text, &back) || back != shown) {
            fail(y, mo, d, h, mi, s, std::string(text.c_str()) + " reads back as " + std::to_string(back));
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(DateTimeRoundTrip, EverySecondOfSampleDays) {
    struct Day {
        int32_t y, mo, d;
    };
    const Day days[] = {{100, 1, 1}, {1899, 12, 29}, {1899, 12, 30}, {2013, 4, 26}, {9999, 12, 31}};
    for (const Day& day : days) {
        int64_t failures = 0;
        for (int32_t second = 0; second < 86400 && failures < 10; ++second) {
            const int32_t h = second / 3600, mi = second % 3600 / 60, s = second % 60;
            const DateTime v = ComposeDateTime(day.y, day.mo, day.d, h, mi, s);
            auto where = [&] { return Fields(day.y, day.mo, day.d, h, mi, s); };
            if (!Same(DecomposeDateTime(v), day.y, day.mo, day.d, h, mi, s)) {
                ADD_FAILURE() << where() << " decomposes to " << Fields(DecomposeDateTime(v));
                ++failures;
            }
            if (TextToDateTime(DateTimeToText(v)) != v) {
                ADD_FAILURE() << where() << " does not read back from "
                              << DateTimeToText(v).c_str();
                ++failures;
            }
        }
        EXPECT_EQ(failures, 0) << day.y << "-" << day.mo << "-" << day.d;
    }
}

TEST(DateTimeText, Forms) {
    struct Case {
        double v;
        const char* expected;
    };
    const Case cases[] = {
        {ComposeDateTime(2013, 4, 26, 12, 30, 45), "2013年4月26日12时30分45秒"},
        {ComposeDateTime(2013, 4, 26, 12, 30, 0), "2013年4月26日12时30分"},
        {ComposeDateTime(2013, 4, 26, 12, 0, 0), "2013年4月26日12时"},
        {ComposeDateTime(2013, 4, 26, 0, 0, 0), "2013年4月26日"},
        {ComposeDateTime(2013, 4, 26, 0, 0, 7), "2013年4月26日0时0分7秒"},
        {ComposeDateTime(2013, 4, 26, 0, 5, 0), "2013年4月26日0时5分"},
        {ComposeDateTime(2013, 4, 26, 12, 0, 5), "2013年4月26日12时0分5秒"},
        {-1.25, "1899年12月29日6时"},
        {kEarliestDateTime, "100年1月1日"},
        {kLatestDateTime, "9999年12月31日"},
        {ComposeDateTime(-44, 3, 15, 0, 0, 0), "-44年3月15日"},
        {ComposeDateTime(INT32_MIN, 1, 1, 0, 0, 0), "-999999年1月1日"},
        // Within half a second of midnight the time rounds to 24:00:00.
        {41390.0 + 86399.6 / 86400.0, "2013年4月26日24时"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(DateTimeToText(c.v).c_str(), c.expected) << c.v;
    }
}

struct AcceptCase {
    const char* text;
    int32_t y, mo, d, h, mi, s;
};

TEST(DateTimeScan, AcceptedForms) {
    const AcceptCase cases[] = {
        // What the builder writes.
        {"2013年4月26日12时30分45秒", 2013, 4, 26, 12, 30, 45},
        {"2013年4月26日12时30分", 2013, 4, 26, 12, 30, 0},
        {"2013年4月26日12时", 2013, 4, 26, 12, 0, 0},
        {"2013年4月26日", 2013, 4, 26, 0, 0, 0},
        {"2013年4月26日0时0分7秒", 2013, 4, 26, 0, 0, 7},
        // What the viewer assembles from the network date.
        {"2013/04/26/4/30/45", 2013, 4, 26, 4, 30, 45},
        {"2013/04/26/12/30/45", 2013, 4, 26, 12, 30, 45},
        // Single-byte separators.
        {"2013-04-26 12:30:45", 2013, 4, 26, 12, 30, 45},
        {"2013/4/26 12:30:45", 2013, 4, 26, 12, 30, 45},
        {"2013.4.26", 2013, 4, 26, 0, 0, 0},
        {"2013-04-26 12-30-45", 2013, 4, 26, 12, 30, 45},
        {"2013-04-26 12:30", 2013, 4, 26, 12, 30, 0},
        {"2013-04-26/12:30", 2013, 4, 26, 12, 30, 0},
        {"2013.4.26.12.30.45", 2013, 4, 26, 12, 30, 45},  // "." carries into the time
        {"2013-4-6", 2013, 4, 6, 0, 0, 0},                // exactly 8 bytes
        {"2013-04-26-", 2013, 4, 26, 0, 0, 0},            // a trailing cut adds an empty field
        {"2013-04-26 12:30:45:99", 2013, 4, 26, 12, 30, 45},  // fields after the sixth ignored
        {"2013-0004-0026", 2013, 4, 26, 0, 0, 0},
        // The end of the text closes a last field of digits.
        {"2013年4月26日12时30分45", 2013, 4, 26, 12, 30, 45},
        // Digits alone: fixed widths, the last group may be short.
        {"20130426", 2013, 4, 26, 0, 0, 0},
        {"20130426123045", 2013, 4, 26, 12, 30, 45},
        {"2013042612", 2013, 4, 26, 12, 0, 0},
        {"201304261", 2013, 4, 26, 1, 0, 0},
        {"2013042612304599", 2013, 4, 26, 12, 30, 45},  // groups after the sixth ignored
        {"20130426年", 2013, 4, 26, 0, 0, 0},          // one field closed by "年": fixed widths too
        {"2013042-", 2013, 4, 2, 0, 0, 0},             // the group "2-" reads as 2
        // Leap years and the range ends.
        {"2012年2月29日", 2012, 2, 29, 0, 0, 0},
        {"2000年2月29日", 2000, 2, 29, 0, 0, 0},
        {"2013年4月30日23时59分59秒", 2013, 4, 30, 23, 59, 59},
        {"100年1月1日", 100, 1, 1, 0, 0, 0},
        {"9999年12月31日", 9999, 12, 31, 0, 0, 0},
        {"0001-01-01", 1, 1, 1, 0, 0, 0},
    };
    for (const AcceptCase& c : cases) {
        DateTime v = 0;
        EXPECT_TRUE(TryTextToDateTime(c.text, &v)) << c.text;
        EXPECT_EQ(v, ComposeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.text;
        EXPECT_EQ(TextToDateTime(c.text), v) << c.text;
    }
}

TEST(DateTimeScan, BothStampFormsGiveTheSameValue) {
    EXPECT_EQ(TextToDateTime("2013年4月26日12时30分45秒"), TextToDateTime("2013/04/26/12/30/45"));
    EXPECT_DOUBLE_EQ(TextToDateTime("2013年4月26日12时30分45秒"), 41390.52135416667);
}

TEST(DateTimeScan, HugeYearsSaturateInsteadOfOverflowing) {
    DateTime v = 0;
    ASSERT_TRUE(TryTextToDateTime("99999999999999999999年1月1日", &v));
    EXPECT_EQ(Fields(DecomposeDateTime(v)), Fields(kMaxCalendarYear, 1, 1, 0, 0, 0));
    EXPECT_FALSE(TryTextToDateTime("2013年99999999999999999999月1日", &v));
}

TEST(DateTimeScan, RejectedTexts) {
    const char* const cases[] = {
        "",
        "13-4-6",     // fewer than 8 bytes
        "2013年4",    // 7 bytes
        // Year and month alone name no day.
        "2013年4月",
        "2013-04-",
        "2013-0426",
        "2013/04/",
        // Weekday names, blanks and letters between date and time.
        "2013年4月26日 星期五",
        "2013年4月26日星期五",
        "2013年4月26日 12时",
        "2013-04-26T12:30:45",
        "2013-04-26 12:30:45 ",
        "26-Apr-2013",
        "April 26, 2013",
        // Units out of order or skipped.
        "2013年26日4月",
        "2013月4年26日",
        "2013年4月26日12分",
        "2013年4月26日12时30秒",
        // A double-byte character first, or after a separator.
        "年2013月4日26",
        "２０１３年4月26日",
        "2013-4年26日",
        "2013-04-26 12:30:45秒",
        "2013年4月26日\xC4",  // a lead byte with nothing after it
        // Separators mixed, or after the units.
        "2013-04/26",
        "2013/04-26 12:30",
        "2013-04-26 12:30-45",
        "2013年4月26日12:30:45",
        "2013年4-26",
        "2013 04 26",
        "2013,04,26",
        "2013--26",
        // Field checks.
        "2013年2月29日",
        "1900年2月29日",
        "2100-02-29",
        "2013年4月31日",
        "2013年4月0日",
        "2013年13月1日",
        "2013年0月1日",
        "0000年1月1日",
        "00000426",
        "20131301",
        "2013年4月26日24时",
        "2013年4月26日12时60分",
        "2013年4月26日12时30分60秒",
        "2013-04-26 23:59:60",
    };
    for (const char* text : cases) {
        DateTime v = 1.0;
        EXPECT_FALSE(TryTextToDateTime(text, &v)) << text;
        EXPECT_EQ(v, kEarliestDateTime) << text;
        EXPECT_EQ(TextToDateTime(text), kEarliestDateTime) << text;
    }
}

TEST(DateTimeScan, TellsTheEarliestStampFromARejectedText) {
    DateTime v = 0;
    EXPECT_TRUE(TryTextToDateTime("100年1月1日", &v));
    EXPECT_EQ(v, kEarliestDateTime);
    EXPECT_FALSE(TryTextToDateTime("100年1月", &v));
    EXPECT_EQ(v, kEarliestDateTime);
}

TEST(DateTimeAddHours, CarriesIntoTheNextDay) {
    struct Case {
        DateTimeFields from;
        int32_t hours;
        DateTimeFields expected;
    };
    const Case cases[] = {
        {{2013, 4, 26, 20, 0, 0}, 8, {2013, 4, 27, 4, 0, 0}},
        {{2012, 12, 31, 23, 30, 0}, 8, {2013, 1, 1, 7, 30, 0}},
        {{2013, 2, 28, 20, 0, 0}, 8, {2013, 3, 1, 4, 0, 0}},
        {{2012, 2, 28, 20, 0, 0}, 8, {2012, 2, 29, 4, 0, 0}},
        {{2013, 4, 26, 12, 30, 45}, 0, {2013, 4, 26, 12, 30, 45}},
        {{2013, 4, 26, 12, 30, 45}, 24 * 366, {2014, 4, 27, 12, 30, 45}},
        {{100, 1, 1, 0, 0, 0}, 8, {100, 1, 1, 8, 0, 0}},
        // Before day 0 the day number still moves forward, across the sign.
        {{1899, 12, 29, 18, 0, 0}, 8, {1899, 12, 30, 2, 0, 0}},
        {{1899, 12, 28, 18, 0, 0}, 8, {1899, 12, 29, 2, 0, 0}},
        {{1899, 12, 29, 6, 0, 0}, 8, {1899, 12, 29, 14, 0, 0}},
        {{1899, 12, 29, 23, 59, 59}, 48, {1899, 12, 31, 23, 59, 59}},
        // Negative hours go back the same way.
        {{2013, 1, 1, 7, 30, 0}, -8, {2012, 12, 31, 23, 30, 0}},
        {{2013, 4, 27, 4, 0, 0}, -8, {2013, 4, 26, 20, 0, 0}},
        {{1899, 12, 30, 2, 0, 0}, -8, {1899, 12, 29, 18, 0, 0}},
        {{1899, 12, 29, 14, 0, 0}, -8, {1899, 12, 29, 6, 0, 0}},
        {{1899, 12, 29, 6, 0, 0}, -8, {1899, 12, 28, 22, 0, 0}},
        {{2013, 4, 26, 0, 0, 0}, -24, {2013, 4, 25, 0, 0, 0}},
        {{2013, 4, 26, 0, 0, 0}, -1, {2013, 4, 25, 23, 0, 0}},
    };
    for (const Case& c : cases) {
        const DateTimeFields& f = c.from;
        const DateTime v = ComposeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
        EXPECT_EQ(Fields(DecomposeDateTime(AddHours(v, c.hours))), Fields(c.expected))
            << Fields(f) << " + " << c.hours << "h";
    }
    EXPECT_DOUBLE_EQ(AddHours(kEarliestDateTime, 8), -(657434.0 + 1.0 / 3.0));
}

TEST(DateTimeAddHours, WholeSecondsReachTheNextMidnight) {
    // Whole seconds, not fractions of a day: the sum never reads 24:00:00 of
    // one day instead of 00:00:00 of the next, and it is the very value
    // ComposeDateTime gives for that moment.
    const struct {
        DateTimeFields from;
        int32_t hours;
        DateTimeFields expected;
    } cases[] = {
        // The Date "Sun, 31 Dec 1899 16:00:00 GMT" plus 8 h: a stamp of
        // exactly "1900年1月1日" is due then.
        {{1899, 12, 31, 16, 0, 0}, 8, {1900, 1, 1, 0, 0, 0}},
        {{1900, 5, 7, 4, 0, 0}, -100, {1900, 5, 3, 0, 0, 0}},
        {{2013, 4, 26, 16, 0, 0}, 8, {2013, 4, 27, 0, 0, 0}},
        {{1899, 12, 29, 16, 0, 0}, 8, {1899, 12, 30, 0, 0, 0}},
        // Before day 0 midnight once landed a day early: 330-01-20 16:00 + 8 h
        // gave 330-01-19 (fuzz_text_to_datetime, "0330012016").
        {{330, 1, 20, 16, 0, 0}, 8, {330, 1, 21, 0, 0, 0}},
        {{1899, 12, 28, 16, 0, 0}, 8, {1899, 12, 29, 0, 0, 0}},
        {{100, 1, 1, 23, 0, 0}, 1, {100, 1, 2, 0, 0, 0}},
        {{9999, 12, 30, 16, 0, 0}, 8, {9999, 12, 31, 0, 0, 0}},
        {{2013, 4, 27, 0, 0, 0}, -24, {2013, 4, 26, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DateTimeFields& f = c.from;
        const DateTimeFields& e = c.expected;
        const DateTime sum = AddHours(ComposeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second), c.hours);
        EXPECT_EQ(sum, ComposeDateTime(e.year, e.month, e.day, e.hour, e.minute, e.second))
            << Fields(f) << " + " << c.hours << "h";
        EXPECT_EQ(Fields(DecomposeDateTime(sum)), Fields(e)) << Fields(f) << " + " << c.hours << "h";
    }
    EXPECT_EQ(CompareDateTimes(TextToDateTime("1900年1月1日"),
                               AddHours(ComposeDateTime(1899, 12, 31, 16, 0, 0), 8)), 0);
}

TEST(DateTimeAddHours, AddingThenSubtractingGivesTheValueBack) {
    const int32_t hours[] = {1, 8, 23, 24, 25, 100, -100, 24 * 366, 596523, 596524, -596524, 87600000};
    for (int32_t day = -657434; day <= 2958465; day += 7919) {
        for (int32_t second : {0, 1, 3599, 43200, 57600, 86399}) {
            const DateTime v = AtSecondOfDay(day, second);
            for (int32_t n : hours) {
                ASSERT_EQ(AddHours(AddHours(v, n), -n), v) << day << " " << second << " " << n;
            }
        }
    }
}

TEST(DateTimeAddHours, ExtremeHoursStayFinite) {
    EXPECT_TRUE(std::isfinite(AddHours(kLatestDateTime, INT32_MAX)));
    EXPECT_TRUE(std::isfinite(AddHours(kEarliestDateTime, INT32_MIN)));
    EXPECT_EQ(CompareDateTimes(AddHours(kLatestDateTime, INT32_MAX), kLatestDateTime), 0);
}

TEST(DateTimeCompare, Ordering) {
    struct Case {
        double a, b;
        int32_t expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {41390.5, 41390.5, 0},
        {41390.5, 41390.25, 1},
        {1.0, 0.0, 1},
        {-1.25, -1.0, 1},  // 06:00 is later than 00:00 on 29 December 1899
        {-1.75, -1.25, 1},
        {-1.75, 0.0, -1},  // 29 December 18:00 before 30 December 00:00
        {-2.5, -1.0, -1},
        {ComposeDateTime(1899, 12, 28, 23, 0, 0), ComposeDateTime(1899, 12, 29, 1, 0, 0), -1},
        // Beyond the range both ends count as the bound.
        {kLatestDateTime + 0.5, kLatestDateTime, 0},
        {5e6, kLatestDateTime, 0},
        {1e300, 3e6, 0},
        {kEarliestDateTime - 100.0, kEarliestDateTime, 0},
        {-1e300, kEarliestDateTime, 0},
        {kLatestDateTime - 0.5, kLatestDateTime + 10.0, -1},
        // Not a number counts as the earliest date-time.
        {nan, kEarliestDateTime, 0},
        {nan, 0.0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDateTimes(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareDateTimes(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// ---- Seconds since 1970 ----

TEST(DateTimeSeconds, KnownInstants) {
    const struct {
        DateTimeFields f;
        int64_t seconds;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{2000, 2, 29, 12, 0, 0}, 951825600},
        {{2038, 1, 19, 3, 14, 8}, 2147483648LL},  // past 32 bits
        {{2100, 3, 1, 0, 0, 0}, 4107542400LL},
        {{1899, 12, 30, 0, 0, 0}, -2209161600LL},  // day 0 of the date-time scale
        {{100, 1, 1, 0, 0, 0}, -59011459200LL},
        {{99, 12, 31, 16, 0, 0}, -59011488000LL},  // 100-01-01T00:00+08:00 in UTC
        {{9999, 12, 31, 23, 59, 59}, 253402300799LL},
        {{10000, 1, 1, 13, 59, 59}, 253402351199LL},  // 9999-12-31T23:59:59-14:00 in UTC
        {{1, 1, 1, 0, 0, 0}, kEarliestSecond},
        {{10000, 12, 31, 23, 59, 59}, kLatestSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsFromFields(c.f), c.seconds);
        EXPECT_EQ(Fields(FieldsFromSeconds(c.seconds)), Fields(c.f));
        const DateTime v = DateTimeFromSeconds(c.seconds);
        EXPECT_EQ(v, ComposeDateTime(c.f.year, c.f.month, c.f.day, c.f.hour, c.f.minute, c.f.second));
        EXPECT_EQ(SecondsFromDateTime(v), c.seconds);
    }
}

TEST(DateTimeSeconds, OutsideTheRangeIsLimitedToIt) {
    const struct {
        int64_t seconds;
        DateTimeFields f;
    } cases[] = {
        {kEarliestSecond - 1, {1, 1, 1, 0, 0, 0}},
        {INT64_MIN, {1, 1, 1, 0, 0, 0}},
        {kLatestSecond + 1, {10000, 12, 31, 23, 59, 59}},
        {INT64_MAX, {10000, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Fields(FieldsFromSeconds(c.seconds)), Fields(c.f));
        EXPECT_EQ(DecomposeDateTime(DateTimeFromSeconds(c.seconds)), c.f);
    }
}

TEST(DateTimeSeconds, EveryDayOfTheRangeAgainstTheLibrary) {
    // Each day from 1 January 1 to 31 December 10000 at a second of the day
    // that walks through the day: fields against the C library's calendar,
    // and back to the same second through fields and through DateTime.
    const int64_t first = LibraryDays(1, 1, 1);
    const int64_t last = LibraryDays(10000, 12, 31);
    ASSERT_EQ(first * 86400, kEarliestSecond);
    ASSERT_EQ(last * 86400 + 86399, kLatestSecond);
    int64_t failures = 0;
    for (int64_t day = first; day <= last && failures < 10; ++day) {
        const int64_t seconds = day * 86400 + (day * 7919 % 86400 + 86400) % 86400;
        const std::time_t at = static_cast<std::time_t>(seconds);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&at, &tm), nullptr);
        const DateTimeFields want{static_cast<int32_t>(tm.tm_year + 1900), tm.tm_mon + 1, tm.tm_mday,
                                  tm.tm_hour, tm.tm_min, tm.tm_sec};
        const DateTimeFields got = FieldsFromSeconds(seconds);
        const DateTime v = DateTimeFromSeconds(seconds);
        if (got != want || SecondsFromFields(got) != seconds || SecondsFromDateTime(v) != seconds ||
            DecomposeDateTime(v) != want) {
            ADD_FAILURE() << seconds << ": " << Fields(got) << " instead of " << Fields(want);
            ++failures;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(DateTimeSeconds, ViewerClockShiftIsEightHoursOfSeconds) {
    // Adding 8 hours to a value and 8 * 3600 to its seconds name the same
    // moment, across a year's end too.
    for (int64_t seconds : {int64_t{0}, int64_t{1830268799}, int64_t{-59011488000}, int64_t{253402271999}}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(DecomposeDateTime(AddHours(DateTimeFromSeconds(seconds), 8)),
                  FieldsFromSeconds(seconds + 8 * 3600));
    }
}

TEST(DateTimeDaysInMonth, Lengths) {
    struct Case {
        int32_t year, month, days;
    };
    const Case cases[] = {
        {2013, 1, 31}, {2013, 2, 28}, {2012, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
        {2100, 2, 28}, {2400, 2, 29}, {4, 2, 29},    {-4, 2, 29},   {2013, 4, 30},
        {2013, 12, 31}, {2013, 0, 0}, {2013, 13, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

}  // namespace
}  // namespace vesperin
