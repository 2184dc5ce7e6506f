// Instants and calendar fields, and the link to the viewer's clock.
#include <gtest/gtest.h>

#include "cli/civil.h"
#include "runtime/datetime.h"
#include "seal/sealing.h"

namespace vesperin::cli {
namespace {

TEST(Civil, KnownInstants) {
    const struct {
        CivilTime t;
        int64_t seconds;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{2000, 2, 29, 12, 0, 0}, 951825600},
        {{2038, 1, 19, 3, 14, 8}, 2147483648LL},  // past 32 bits
        {{2100, 3, 1, 0, 0, 0}, 4107542400LL},
        {{100, 1, 1, 0, 0, 0}, -59011459200LL},
        {{9999, 12, 31, 23, 59, 59}, 253402300799LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsFromCivil(c.t), c.seconds);
        EXPECT_EQ(CivilFromSeconds(c.seconds), c.t);
    }
}

TEST(Civil, IsoTexts) {
    const CivilTime t{2027, 5, 1, 9, 0, 30};
    EXPECT_EQ(IsoText(t, 8 * 3600), "2027-05-01T09:00:30+08:00");
    EXPECT_EQ(IsoText(t, -(5 * 3600 + 30 * 60)), "2027-05-01T09:00:30-05:30");
    EXPECT_EQ(IsoText(t, 0), "2027-05-01T09:00:30+00:00");
    EXPECT_EQ(IsoText(t, 0, true), "2027-05-01T09:00:30Z");
    EXPECT_EQ(IsoText(CivilTime{100, 1, 1, 0, 0, 0}, 0, true), "0100-01-01T00:00:00Z");
}

TEST(Civil, ViewerClockOffsetIsTheCoresShift) {
    // The stamp the command line writes and the instant it reports must name
    // the same moment: the core's GMT+8 shift, in seconds.
    const DateTime utc = ComposeDateTime(2027, 12, 31, 20, 0, 0);
    const DateTimeFields f = DecomposeDateTime(ViewerClockFromUtc(utc));
    const CivilTime viewer{f.year, f.month, f.day, f.hour, f.minute, f.second};
    EXPECT_EQ(SecondsFromCivil(viewer) - SecondsFromCivil(CivilTime{2027, 12, 31, 20, 0, 0}),
              kViewerClockOffsetSeconds);
}

}  // namespace
}  // namespace vesperin::cli
