// The opening moment as typed: what is accepted, what each refusal says.
#include <gtest/gtest.h>

#include "cli/iso8601.h"

namespace vesperin::cli {
namespace {

// One accepted text and what it must parse to; without a time the time fields are zero and hasTime
// false, and without an offset hasOffset is false and offsetSeconds zero.
struct Accepted {
    const char* text;
    DateTimeFields fields;
    bool hasTime, hasOffset;
    int32_t offsetSeconds;
};

TEST(IsoMoment, AcceptedForms) {
    // The separator may be T, t or a space, and Z or z means offset zero. Offsets become seconds
    // east of UTC: +02:00 is 7200, -05:30 is -(5·3600 + 30·60) = -19800, +0845 is 8·3600 + 45·60 =
    // 31500, and +08 alone is 28800; -00:00 still counts as an offset given. Years run from 100 to
    // 9999, and 2000 is a leap year.
    const Accepted cases[] = {
        {"2027-05-01T09:00", {2027, 5, 1, 9, 0, 0}, true, false, 0},
        {"2027-05-01T09:00:30", {2027, 5, 1, 9, 0, 30}, true, false, 0},
        {"2027-05-01 09:00:30", {2027, 5, 1, 9, 0, 30}, true, false, 0},
        {"2027-05-01t23:59:59", {2027, 5, 1, 23, 59, 59}, true, false, 0},
        {"2027-05-01", {2027, 5, 1, 0, 0, 0}, false, false, 0},
        {"2027-05-01T09:00Z", {2027, 5, 1, 9, 0, 0}, true, true, 0},
        {"2027-05-01T09:00:00z", {2027, 5, 1, 9, 0, 0}, true, true, 0},
        {"2027-05-01T09:00+02:00", {2027, 5, 1, 9, 0, 0}, true, true, 7200},
        {"2027-05-01T09:00-05:30", {2027, 5, 1, 9, 0, 0}, true, true, -19800},
        {"2027-05-01T09:00+0845", {2027, 5, 1, 9, 0, 0}, true, true, 31500},
        {"2027-05-01T09:00+08", {2027, 5, 1, 9, 0, 0}, true, true, 28800},
        {"2027-05-01T09:00-00:00", {2027, 5, 1, 9, 0, 0}, true, true, 0},
        {"2027-05-01T09:00+14:00", {2027, 5, 1, 9, 0, 0}, true, true, 50400},
        {"2028-02-29", {2028, 2, 29, 0, 0, 0}, false, false, 0},
        {"2000-02-29", {2000, 2, 29, 0, 0, 0}, false, false, 0},
        {"0100-01-01T08:00+08:00", {100, 1, 1, 8, 0, 0}, true, true, 28800},
        {"9999-12-31T23:59:59", {9999, 12, 31, 23, 59, 59}, true, false, 0},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        IsoMoment m;
        std::string error;
        // ASSERT stops this case at the first refused text and prints the error.
        ASSERT_TRUE(ParseIsoMoment(c.text, &m, &error)) << error;
        EXPECT_EQ(m.fields, c.fields);
        EXPECT_EQ(m.hasTime, c.hasTime);
        EXPECT_EQ(m.hasOffset, c.hasOffset);
        EXPECT_EQ(m.offsetSeconds, c.offsetSeconds);
    }
}

TEST(IsoMoment, RefusalsNameTheTextAndTheReason) {
    // Each expected message is a piece of the error. Any text not shaped as a date with an
    // optional time and offset gets the one form message, whether from stray spaces, a lone T, a
    // one-digit hour or text after Z; well-shaped values out of range name the field and its
    // limit, with 1900 having no February 29; offset errors quote the offset and then the whole
    // text.
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "bad date \"\": expected YYYY-MM-DD"},
        {"tomorrow", "expected YYYY-MM-DD"},
        {"2027-5-1", "expected YYYY-MM-DD"},
        {"27-05-01", "expected YYYY-MM-DD"},
        {"2027/05/01", "expected YYYY-MM-DD"},
        {" 2027-05-01", "expected YYYY-MM-DD"},
        {"2027-05-01 ", "expected YYYY-MM-DD"},
        {"2027-05-01T", "expected YYYY-MM-DD"},
        {"2027-05-01T9:00", "expected YYYY-MM-DD"},
        {"2027-05-01T0900", "expected YYYY-MM-DD"},
        {"2027-05-01T09", "expected YYYY-MM-DD"},
        {"2027-05-01T09:00:", "expected YYYY-MM-DD"},
        {"2027-05-01T09:00 +02:00", "expected YYYY-MM-DD"},
        {"2027-05-01T09:00Zx", "expected YYYY-MM-DD"},
        {"2027-13-01", "there is no month 13"},
        {"2027-00-01", "there is no month 0"},
        {"2027-02-29", "February 2027 has 28 days"},
        {"2027-04-31", "April 2027 has 30 days"},
        {"2027-05-00", "May 2027 has 31 days"},
        {"1900-02-29", "February 1900 has 28 days"},
        {"0099-12-31", "the year must lie between 100 and 9999"},
        {"2027-05-01T24:00", "the hour must lie between 00 and 23"},
        {"2027-05-01T09:60", "the minute must lie between 00 and 59"},
        {"2027-05-01T23:59:60", "the second must lie between 00 and 59"},
        {"2027-05-01T09:00:00.5", "fractions of a second cannot be sealed"},
        {"2027-05-01T09:00,5", "fractions of a second cannot be sealed"},
        {"2027-05-01Z", "an offset needs a time of day"},
        {"2027-05-01+08:00", "an offset needs a time of day"},
        {"2027-05-01T09:00+25:00", "bad offset \"+25:00\" in \"2027-05-01T09:00+25:00\": no time zone is more than 14"},
        {"2027-05-01T09:00+14:01", "no time zone is more than 14 hours"},
        {"2027-05-01T09:00+08:60", "bad offset \"+08:60\""},
        {"2027-05-01T09:00+8", "bad offset \"+8\" in \"2027-05-01T09:00+8\": expected Z, +HH:MM"},
        {"2027-05-01T09:00+08:0", "bad offset \"+08:0\""},
        {"2027-05-01T09:00+08:00:00", "bad offset"},
        {"2027-05-01T09:00+", "bad offset \"+\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IsoMoment m;
        std::string error;
        EXPECT_FALSE(ParseIsoMoment(c.text, &m, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Every refusal fits on a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
}  // namespace vesperin::cli
