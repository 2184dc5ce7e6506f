// The salt's random numbers.
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "runtime/host_native.h"

namespace vesperin {
namespace {

TEST(RandomGenerator, FollowsTheCRuntimeSequence) {
    // The C runtime's rand() after srand(1).
    SeedRandom(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t value : expected) EXPECT_EQ(RandomNumber(), value);
}

TEST(RandomGenerator, SameSeedSameSequence) {
    int32_t first[16];
    SeedRandom(0xDEADBEEFu);
    for (int32_t& v : first) v = RandomNumber();
    SeedRandom(0xDEADBEEFu);
    for (int32_t v : first) EXPECT_EQ(RandomNumber(), v);
}

TEST(RandomGenerator, SeedsFromTheTickCount) {
    int32_t fromSeed[8];
    SeedRandom(123456789u);
    for (int32_t& v : fromSeed) v = RandomNumber();

    native::SetTickCount(123456789u);
    SeedRandom();
    native::ClearTickCount();
    for (int32_t v : fromSeed) EXPECT_EQ(RandomNumber(), v);
}

TEST(RandomNumber, WithoutBoundsIsTheGeneratorsOwnValue) {
    SeedRandom(7);
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (int32_t i = 0; i < 200000; ++i) {
        const int32_t v = RandomNumber();
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

}  // namespace
}  // namespace vesperin
