// The date-time text conversion on arbitrary text. A text that converts
// names a valid moment with a year from 1 on, and the date-time text of that
// moment converts back to the same value, as long as the day count is small
// enough for a double to keep whole seconds (years up to a million). A text
// that does not convert gives the earliest date-time.
//
// Input: the whole input up to its first zero byte is the text. When the
// input has 8 bytes or more, they are also taken as a raw date-time value
// for taking apart, writing out, adding hours and comparing.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "runtime/datetime.h"

namespace vesperin::fuzz {
namespace {

void CheckText(const std::string& text) {
    DateTime v = 0.0;
    const bool converted = TryTextToDateTime(text.c_str(), &v);
    const DateTime plain = TextToDateTime(text.c_str());
    FUZZ_CHECK(std::memcmp(&plain, &v, sizeof v) == 0);
    if (!converted) {
        FUZZ_CHECK(v == kEarliestDateTime);
        return;
    }
    FUZZ_CHECK(std::isfinite(v));
    const DateTimeFields f = DecomposeDateTime(v);
    // Year 0 and the years before it never convert.
    FUZZ_CHECK(f.year >= 1);
    if (f.year > 1000000) return;
    FUZZ_CHECK(f.month >= 1 && f.month <= 12);
    FUZZ_CHECK(f.day >= 1 && f.day <= DaysInMonth(f.year, f.month));
    FUZZ_CHECK(f.hour >= 0 && f.hour <= 23);
    FUZZ_CHECK(f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59);
    FUZZ_CHECK(v == ComposeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second));

    const Text written = DateTimeToText(v);
    DateTime back = 0.0;
    FUZZ_CHECK(TryTextToDateTime(written, &back));
    FUZZ_CHECK(back == v);

    // Within the range the programs compare in, eight hours later (the
    // network time's shift) is later.
    if (f.year >= 100 && f.year <= 9998) FUZZ_CHECK(CompareDateTimes(AddHours(v, 8), v) == 1);
}

// Any double at all, NaN and infinities included.
void CheckValue(DateTime v) {
    const DateTimeFields f = DecomposeDateTime(v);
    FUZZ_CHECK(f.month >= 1 && f.month <= 12);
    FUZZ_CHECK(f.day >= 1 && f.day <= DaysInMonth(f.year, f.month));
    // Rounding to the second may reach 24:00:00, which stays on the same day.
    FUZZ_CHECK(f.hour >= 0 && f.hour <= 24);
    FUZZ_CHECK(f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59);
    (void)DateTimeToText(v);

    FUZZ_CHECK(CompareDateTimes(v, v) == 0);
    const DateTime other = -v * 0.5 + 1.0;
    FUZZ_CHECK(CompareDateTimes(v, other) == -CompareDateTimes(other, v));
    // From the earliest day (its times lie just below -657434.0) to the day
    // before the latest.
    if (v > kEarliestDateTime - 1.0 && v <= kLatestDateTime - 1.0) {
        // Eight hours later is later, the network time's shift included.
        const DateTime later = AddHours(v, 8);
        FUZZ_CHECK(std::isfinite(later));
        FUZZ_CHECK(CompareDateTimes(later, v) == 1);
    }
}

void CheckInput(const uint8_t* data, size_t size) {
    CheckText(InputBytes(data, size).c_str());  // up to the first zero byte
    if (size >= 8) {
        DateTime v;
        std::memcpy(&v, data, sizeof v);
        CheckValue(v);
    }
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
