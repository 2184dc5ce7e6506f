// Local wall-clock times by the C library's zone rules, with TZ set as a
// user would set it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "cli/local_time.h"

namespace vesperin::cli {
namespace {

// Each test may set TZ; the fixture records the value at the start and puts it back, or removes TZ
// if it was unset, so one test's zone never leaks into the next.
class InZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        // The string getenv returns may be overwritten by a later setenv, so it is copied now.
        if (hadTz_) savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library re-read TZ, so later local-time calls use the restored zone.
        tzset();
    }
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        // Without tzset the C library may keep using the zone it read before.
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

// The fields are read as UTC, giving the expected instants.
int64_t Utc(DateTimeFields t) { return SecondsFromFields(t); }

TEST_F(InZone, NewYorkAroundItsClockChanges) {
    Zone("America/New_York");
    // New York is 5 hours behind UTC in winter and 4 in summer, so 9:00 is 14:00 or 13:00 UTC. On
    // 14 March 2027 the clock jumps from 1:59:59 to 3:00, so 2:30 does not exist; the second
    // before and the second after convert at 5 and 4 hours. In the repeated hour the first pass,
    // at -4 hours, gives 5:30.
    const struct {
        const char* name;
        DateTimeFields local;
        bool exists;
        int64_t utc;
    } cases[] = {
        {"winter", {2027, 1, 15, 9, 0, 0}, true, Utc({2027, 1, 15, 14, 0, 0})},
        {"summer", {2027, 7, 1, 9, 0, 0}, true, Utc({2027, 7, 1, 13, 0, 0})},
        {"skipped hour", {2027, 3, 14, 2, 30, 0}, false, 0},
        {"just before the skip", {2027, 3, 14, 1, 59, 59}, true, Utc({2027, 3, 14, 6, 59, 59})},
        {"just after the skip", {2027, 3, 14, 3, 0, 0}, true, Utc({2027, 3, 14, 7, 0, 0})},
        // 1:30 happens twice on 7 November 2027: the first, still summer time.
        {"repeated hour, first time", {2027, 11, 7, 1, 30, 0}, true, Utc({2027, 11, 7, 5, 30, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t utc = 0;
        std::string error;
        EXPECT_EQ(UtcFromLocal(c.local, &utc, &error), c.exists) << error;
        if (c.exists) {
            EXPECT_EQ(utc, c.utc);
        } else {
            // The refusal quotes the missing moment in ISO form.
            EXPECT_NE(error.find("2027-03-14T02:30:00 does not exist in the local time zone"), std::string::npos)
                << error;
        }
    }
    LocalTime local;
    ASSERT_TRUE(LocalFromUtc(Utc({2027, 7, 1, 13, 0, 0}), &local));
    EXPECT_EQ(local.fields, (DateTimeFields{2027, 7, 1, 9, 0, 0}));
    // July in New York: four hours behind UTC, under the zone name EDT.
    EXPECT_EQ(local.offsetSeconds, -4 * 3600);
    EXPECT_EQ(local.zone, "EDT");
}

TEST_F(InZone, ZonesWithoutSummerTime) {
    // Zones with one offset all year: 9:00 local is 9:00 UTC minus the offset, so Kolkata's 19800
    // seconds (5 h 30 min) gives 03:30 UTC, and Kiritimati's 14 hours gives 19:00 the day before.
    const struct {
        const char* tz;
        int32_t offset;
    } cases[] = {{"UTC", 0}, {"Asia/Shanghai", 8 * 3600}, {"Asia/Kolkata", 19800}, {"Pacific/Kiritimati", 14 * 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        Zone(c.tz);
        int64_t utc = 0;
        std::string error;
        ASSERT_TRUE(UtcFromLocal(DateTimeFields{2027, 5, 1, 9, 0, 0}, &utc, &error)) << error;
        EXPECT_EQ(utc, Utc({2027, 5, 1, 9, 0, 0}) - c.offset);
        LocalTime local;
        ASSERT_TRUE(LocalFromUtc(utc, &local));
        // Converting back must give the same offset, tying the two directions together.
        EXPECT_EQ(local.offsetSeconds, c.offset);
    }
}

}  // namespace
}  // namespace vesperin::cli
