// Date-time values: composing and taking apart day numbers, the date-time
// text form, the date-time text scanner, adding time and ordering.
//
// Day numbers count from 30 December 1899 (day 0). The calendar arithmetic
// is Howard Hinnant's days_from_civil / civil_from_days on 32-bit integers:
// for years within kMaxCalendarYear every intermediate value stays far below
// 2^31, so no 64-bit division (a library routine on i386) is needed.
#include "runtime/datetime.h"

#include <cmath>
#include <cstdint>

#include "runtime/gbk.h"

namespace vesperin {
namespace {

static_assert(sizeof(int32_t) == 4, "day arithmetic is on 32-bit integers");
static_assert(sizeof(double) == 8, "DateTime is an IEEE double");

// The double nearest to 1/86400: seconds to fractions of a day.
constexpr double kDayPerSecond = 1.1574074074074073e-05;
constexpr int32_t kSecondsPerDay = 86400;

// Floor division and the matching non-negative remainder.
constexpr int32_t FloorDiv(int32_t a, int32_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1 January 1970 to y-m-d. m is 1..12; d may lie outside the
// month, it is added linearly (day 0 is the last day of the month before).
// |y| <= kMaxCalendarYear + 1.
constexpr int32_t DaysFromCivil(int32_t y, int32_t m, int32_t d) {
    y -= m <= 2 ? 1 : 0;
    const int32_t era = FloorDiv(y, 400);                       // |era| <= 2501
    const int32_t yoe = y - era * 400;                          // [0, 399]
    const int32_t mp = m > 2 ? m - 3 : m + 9;                   // [0, 11], March first
    const int32_t doy = (153 * mp + 2) / 5 + d - 1;             // [0, 365] for valid d
    const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096] for valid d
    return era * 146097 + doe - 719468;                         // |.| < 3.7e8
}

struct Civil {
    int32_t y, m, d;
};

// The calendar date of z days from 1 January 1970.
constexpr Civil CivilFromDays(int32_t z) {
    z += 719468;                                                   // days from 1 March 0000
    const int32_t era = FloorDiv(z, 146097);                       // |era| <= 2501
    const int32_t doe = z - era * 146097;                          // [0, 146096]
    const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);   // [0, 365]
    const int32_t mp = (5 * doy + 2) / 153;                        // [0, 11]
    const int32_t d = doy - (153 * mp + 2) / 5 + 1;                // [1, 31]
    const int32_t m = mp < 10 ? mp + 3 : mp - 9;                   // [1, 12]
    return Civil{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day 0 of the date-time scale, 30 December 1899, from 1 January 1970.
constexpr int32_t kEpochShift = -DaysFromCivil(1899, 12, 30);
static_assert(kEpochShift == 25569, "30 December 1899 is 25569 days before 1970");

constexpr int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
    return DaysFromCivil(y, m, d) + kEpochShift;
}

static_assert(DayNumber(1899, 12, 31) == 1, "day 1");
static_assert(DayNumber(1900, 1, 1) == 2, "1 January 1900");
static_assert(DayNumber(1900, 3, 1) == 61, "1900 is not a leap year");
static_assert(DayNumber(2000, 1, 1) == 36526, "1 January 2000");
static_assert(DayNumber(100, 1, 1) == static_cast<int32_t>(kEarliestDateTime), "earliest");
static_assert(DayNumber(9999, 12, 31) == static_cast<int32_t>(kLatestDateTime), "latest");
static_assert(DayNumber(1899, 1, 1) == -363, "1 January 1899");

// The first and last day of the calendar years; DecomposeDateTime limits its
// argument to them.
constexpr int32_t kFirstDay = DayNumber(-kMaxCalendarYear, 1, 1);
constexpr int32_t kLastDay = DayNumber(kMaxCalendarYear, 12, 31);
static_assert(CivilFromDays(kFirstDay - kEpochShift).y == -kMaxCalendarYear, "first day");
static_assert(CivilFromDays(kLastDay - kEpochShift).y == kMaxCalendarYear, "last day");

// The day of kEarliestSecond, counted from 1 January 1970.
constexpr int32_t kEarliestSecondDay = DaysFromCivil(1, 1, 1);
static_assert(int64_t{kEarliestSecondDay} * 86400 == kEarliestSecond, "the earliest second starts a day");
static_assert(int64_t{DaysFromCivil(10000, 12, 31)} * 86400 + 86399 == kLatestSecond, "the latest second");
// The seconds of the range divided by 128 fit 32 unsigned bits: see
// FieldsFromSeconds.
static_assert((kLatestSecond - kEarliestSecond) / 128 < 0xFFFFFFFFLL, "the range in 128-second steps");

int32_t LimitYear(int32_t y) {
    return y < -kMaxCalendarYear ? -kMaxCalendarYear : (y > kMaxCalendarYear ? kMaxCalendarYear : y);
}

bool IsLeapYear(int32_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// Seconds since midnight of a value's time of day, rounded to the nearest
// second; a time within half a second of the next midnight gives 86400.
int32_t SecondOfDay(double fraction) {
    return static_cast<int32_t>(std::fabs(fraction) * kSecondsPerDay + 0.5);
}

// A value limited to the calendar's days (not a number reads as day 0) and
// split into its day number, truncated towards zero, and its time of day.
struct DayAndSecond {
    int32_t day;     // [kFirstDay, kLastDay]
    int32_t second;  // [0, 86400]
};

DayAndSecond Split(DateTime v) {
    if (v != v) v = 0.0;
    if (v >= static_cast<double>(kLastDay + 1)) v = static_cast<double>(kLastDay);
    if (v <= static_cast<double>(kFirstDay - 1)) v = static_cast<double>(kFirstDay);
    const int32_t w = static_cast<int32_t>(v);  // truncated towards zero
    return DayAndSecond{w, SecondOfDay(v - static_cast<double>(w))};
}

// The value of a day number and a time of day: from day 0 on they add up;
// before it the value is -(days back + time of day), so the fraction still
// reads forward.
DateTime Join(int32_t day, int32_t second) {
    const double t = static_cast<double>(second) * kDayPerSecond;  // its own product first
    if (day >= 0) return static_cast<double>(day) + t;
    return -(static_cast<double>(-day) + t);
}

// Writes n in decimal at p, returns the position after it.
char* PutDecimal(char* p, int32_t value) {
    uint32_t n = static_cast<uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        n = 0u - n;
    }
    char digits[10];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) *p++ = digits[--count];
    return p;
}

char* PutUnit(char* p, const char (&unit)[3]) {
    *p++ = unit[0];
    *p++ = unit[1];
    return p;
}

// atoi over the bytes [p, end): leading white space, an optional sign, then
// decimal digits; nothing readable is 0. Saturates at the int32 limits.
int32_t ReadFieldValue(const char* p, const char* end) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    constexpr uint32_t kCap = 0x80000000u;  // 2^31, INT32_MIN's magnitude
    uint32_t n = 0;                         // [0, kCap]
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const uint32_t digit = static_cast<uint32_t>(*p - '0');
        n = n > (kCap - digit) / 10 ? kCap : n * 10 + digit;
    }
    if (negative) return n == kCap ? INT32_MIN : -static_cast<int32_t>(n);
    return n >= kCap ? INT32_MAX : static_cast<int32_t>(n);
}

// 0..5 for the unit characters 年 月 日 时 分 秒 starting at p, else -1.
int32_t UnitIndex(const char* p) {
    static const char* const kUnits[] = {gbk::kYear, gbk::kMonth, gbk::kDay,
                                         gbk::kHour, gbk::kMinute, gbk::kSecond};
    for (int32_t i = 0; i < 6; ++i) {
        if (p[0] == kUnits[i][0] && p[1] == kUnits[i][1]) return i;
    }
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t DaysInMonth(int32_t year, int32_t month) {
    static const int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month - 1];
}

DateTime ComposeDateTime(int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second) {
    // Months beyond 1..12 carry into the year and days beyond the month run
    // on linearly; only validated fields reach here in the programs.
    const int32_t monthIndex = month - 1;
    const int32_t carry = FloorDiv(monthIndex, 12);  // |.| < 1.8e8
    const int32_t m = monthIndex - carry * 12 + 1;
    const int32_t y = LimitYear(LimitYear(year) + carry);
    return Join(DayNumber(y, m, day), hour * 3600 + minute * 60 + second);
}

// The day (from 1 January 1970) and the second of the day of a second in
// range, without a 64-bit division (a library routine on i386): counted from
// the earliest second the value is not negative, and 86400 = 128 * 675, so
// shifting by 7 and dividing the 32-bit quotient by 675 floors it by 86400.
struct DayFrom1970 {
    int32_t day;     // [kEarliestSecondDay, kEarliestSecondDay + 3652424]
    int32_t second;  // [0, 86399]
};

DayFrom1970 DayOfSecond(int64_t seconds) {
    if (seconds < kEarliestSecond) seconds = kEarliestSecond;
    if (seconds > kLatestSecond) seconds = kLatestSecond;
    const uint64_t fromEarliest = static_cast<uint64_t>(seconds - kEarliestSecond);  // [0, 3.2e11)
    const uint32_t steps = static_cast<uint32_t>(fromEarliest >> 7);                 // [0, 2.5e9)
    const uint32_t days = steps / 675;                                                // [0, 3652424]
    const int32_t second = static_cast<int32_t>(fromEarliest - uint64_t{days} * kSecondsPerDay);
    return DayFrom1970{static_cast<int32_t>(days) + kEarliestSecondDay, second};
}

DateTimeFields DecomposeDateTime(DateTime v) {
    // Rounding to the second may reach 24:00:00; it is kept there rather
    // than carried into the date, so the date part always names day w.
    // Values made by ComposeDateTime and AddHours never round that way.
    const DayAndSecond w = Split(v);
    const Civil c = CivilFromDays(w.day - kEpochShift);
    return DateTimeFields{c.y, c.m, c.d, w.second / 3600, w.second % 3600 / 60, w.second % 60};
}

DateTimeFields FieldsFromSeconds(int64_t seconds) {
    const DayFrom1970 w = DayOfSecond(seconds);
    const Civil c = CivilFromDays(w.day);
    return DateTimeFields{c.y, c.m, c.d, w.second / 3600, w.second % 3600 / 60, w.second % 60};
}

int64_t SecondsFromFields(const DateTimeFields& f) {
    const int64_t days = DaysFromCivil(LimitYear(f.year), f.month, f.day);
    return days * kSecondsPerDay + (f.hour * 3600 + f.minute * 60 + f.second);
}

DateTime DateTimeFromSeconds(int64_t seconds) {
    const DayFrom1970 w = DayOfSecond(seconds);
    return Join(w.day + kEpochShift, w.second);
}

int64_t SecondsFromDateTime(DateTime v) {
    const DayAndSecond w = Split(v);
    return int64_t{w.day - kEpochShift} * kSecondsPerDay + w.second;
}

Text DateTimeToText(DateTime v) {
    const DateTimeFields f = DecomposeDateTime(v);
    // Six numbers of at most 11 bytes and six two-byte units.
    char buffer[6 * 11 + 6 * 2 + 1];
    char* p = buffer;
    p = PutUnit(PutDecimal(p, f.year), gbk::kYear);
    p = PutUnit(PutDecimal(p, f.month), gbk::kMonth);
    p = PutUnit(PutDecimal(p, f.day), gbk::kDay);
    // The time part ends with the last unit that is not zero.
    if (f.hour != 0 || f.minute != 0 || f.second != 0) {
        p = PutUnit(PutDecimal(p, f.hour), gbk::kHour);
        if (f.minute != 0 || f.second != 0) {
            p = PutUnit(PutDecimal(p, f.minute), gbk::kMinute);
            if (f.second != 0) p = PutUnit(PutDecimal(p, f.second), gbk::kSecond);
        }
    }
    return Text::FromBytes(buffer, static_cast<int32_t>(p - buffer));
}

namespace {

// The fields of a date-time text: field i (1..6) is the bytes [begin[i],
// end[i]); `count` fields were cut (those after the sixth are cut but not
// kept).
struct TextFields {
    const char* begin[7] = {};
    const char* end[7] = {};
    int32_t count = 0;
};

// Cuts the text at its units (年 月 日 时 分 秒, in that order) or at its
// separators: "/", "-" or "." in the date, the same one throughout; " ",
// "/" or "-" between date and time, whose separator may differ from the
// date's ("/", "-" or ":"). False for a text of neither form.
bool CutFields(const char* t, int32_t length, TextFields* f) {
    char separator = '\0';      // the remembered separator; '\0' for none
    bool unitMark = false;       // "年" seen
    bool separatorMark = false;  // a first separator seen
    const char* fieldStart = t;
    auto cut = [&](const char* at) {
        if (f->count < 6) {
            f->begin[f->count + 1] = fieldStart;
            f->end[f->count + 1] = at;
        }
        ++f->count;
    };
    for (int32_t i = 0; i < length;) {
        const char b = t[i];
        const int32_t k = f->count;
        if (gbk::IsLeadByte(b)) {
            if (separatorMark || i == 0) return false;
            // A lead byte as the last byte pairs with the terminating zero,
            // which matches no unit.
            const int32_t unit = UnitIndex(t + i);
            if (unit < 0 || unit != k) return false;
            cut(t + i);
            if (unit == 0) unitMark = true;
            i += 2;
            fieldStart = t + i;
            continue;
        }
        if (IsDigit(b)) {
            if (i == length - 1) cut(t + length);
            ++i;
            continue;
        }
        if (k == 0) {
            if ((b != '/' && b != '-' && b != '.') || unitMark) return false;
            separator = b;
            separatorMark = true;
        } else if (k == 3 && separator == '\0') {
            if ((b != '/' && b != '-' && b != ':') || unitMark) return false;
            separator = b;
        } else if (k == 2 && (b == ' ' || b == '/' || b == '-')) {
            separator = '\0';  // the time may use a separator of its own
        } else if (separator == '\0' || b != separator) {
            return false;
        }
        cut(t + i);
        ++i;
        fieldStart = t + i;
    }
    return true;
}

// Digits only (or ending in one unit or separator): fixed widths, four
// bytes of year, then two bytes per field; the last group may be short and
// missing groups are empty.
void FixedWidthFields(const char* t, int32_t length, TextFields* f) {
    const char* const stop = t + length;
    const char* p = t;
    for (int32_t field = 1; field <= 6; ++field) {
        const int32_t width = field == 1 ? 4 : 2;
        f->begin[field] = p;
        p = stop - p > width ? p + width : stop;
        f->end[field] = p;
    }
    f->count = 6;
}

}  // namespace

bool TryTextToDateTime(TextRef text, DateTime* out) {
    *out = kEarliestDateTime;
    const char* const t = text.s;
    int32_t length = 0;
    while (t[length] != '\0') ++length;
    if (length < 8) return false;

    TextFields f;
    if (!CutFields(t, length, &f) || f.count == 0) return false;
    // Year and month alone name no day; rather than invent one (the first?)
    // such a text does not convert, like every other incomplete date.
    if (f.count == 2) return false;
    if (f.count == 1) FixedWidthFields(t, length, &f);

    int32_t value[7] = {};
    for (int32_t field = 1; field <= 6 && field <= f.count; ++field) {
        value[field] = ReadFieldValue(f.begin[field], f.end[field]);
    }
    const int32_t year = value[1], month = value[2], day = value[3];
    const int32_t hour = value[4], minute = value[5], second = value[6];
    if (year == 0) return false;
    if (month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour < 0 || hour > 23) return false;
    if (minute < 0 || minute > 59) return false;
    if (second < 0 || second > 59) return false;

    *out = ComposeDateTime(year, month, day, hour, minute, second);
    return true;
}

DateTime TextToDateTime(TextRef t) {
    DateTime v;
    TryTextToDateTime(t, &v);
    return v;
}

// v moved by whole days and seconds; the days and the seconds are carried
// separately, so nothing leaves 32 bits.
static DateTime Shift(DateTime v, int32_t days, int32_t seconds) {
    const DayAndSecond from = Split(v);
    int32_t day = from.day + days + seconds / kSecondsPerDay;  // |.| < 5e8
    int32_t second = from.second + seconds % kSecondsPerDay;   // (-86400, 172800)
    if (second < 0) {
        second += kSecondsPerDay;
        --day;
    } else if (second >= kSecondsPerDay) {
        second -= kSecondsPerDay;
        ++day;
    }
    return Join(day, second);
}

DateTime AddHours(DateTime v, int32_t hours) {
    // 3600 * hours leaves 32 bits beyond 596,523 hours: whole days apart.
    return Shift(v, hours / 24, hours % 24 * 3600);
}

int32_t CompareDateTimes(DateTime a, DateTime b) {
    auto scale = [](double v) {
        // Not a number counts as the earliest date-time, like a text that
        // does not convert.
        if (v != v) return kEarliestDateTime;
        if (v > kLatestDateTime) return kLatestDateTime;
        // Whole days before the earliest one; the times of the earliest day
        // itself lie between these and -657434.0 (08:00 is -657434.333), so
        // the lower limit is applied on the continuous scale below.
        if (v <= kEarliestDateTime - 1.0) return kEarliestDateTime;
        // Before day 0 the time of day counts forward from its day's start.
        if (v < 0) {
            // Between kEarliestDateTime - 1 and 0 here: the day fits int32,
            // and the cast truncates towards zero.
            const double w = static_cast<double>(static_cast<int32_t>(v));
            v = 2 * w - v;
        }
        return v < kEarliestDateTime ? kEarliestDateTime : v;
    };
    const double x = scale(a), y = scale(b);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

}  // namespace vesperin
