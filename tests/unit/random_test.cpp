// The salt's random numbers and the bitwise folds.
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

TEST(RandomNumber, Bounds) {
    struct Case {
        int32_t lower, upper, lo, hi;
    };
    const Case cases[] = {
        {3, 5, 3, 5},
        {5, 3, 3, 5},     // swapped
        {-5, 2, 0, 2},    // a negative lower bound is 0
        {3, -1, 0, 3},    // a negative upper bound is 0, then swapped
        {0, 1, 0, 1},
        {100, 131, 100, 131},
    };
    for (const Case& c : cases) {
        SeedRandom(42);
        std::set<int32_t> seen;
        for (int32_t i = 0; i < 2000; ++i) {
            const int32_t v = RandomNumber(c.lower, c.upper);
            ASSERT_GE(v, c.lo) << c.lower << ".." << c.upper;
            ASSERT_LE(v, c.hi) << c.lower << ".." << c.upper;
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int32_t>(seen.size()), c.hi - c.lo + 1) << c.lower << ".." << c.upper;
    }
}

TEST(RandomNumber, WideBoundsAddTheDrawToTheLowerBound) {
    // The span is capped below 2^31 - 1, so the draw itself is never cut.
    SeedRandom(1);
    EXPECT_EQ(RandomNumber(0, INT32_MAX), 41);
    EXPECT_EQ(RandomNumber(1, INT32_MAX), 18467 + 1);
    EXPECT_EQ(RandomNumber(INT32_MAX, 1000), 6334 + 1000);
    EXPECT_EQ(RandomNumber(10, 19), 10 + 26500 % 10);
}

TEST(RandomNumber, EqualBoundsDoNotDraw) {
    struct Case {
        int32_t lower, upper, expected;
    };
    const Case cases[] = {
        {7, 7, 7},
        {-3, -9, 0},  // both negative: both 0
        {0, -1, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        SeedRandom(1);
        EXPECT_EQ(RandomNumber(c.lower, c.upper), c.expected);
        EXPECT_EQ(RandomNumber(), 41) << "the generator moved for " << c.lower << ".." << c.upper;
    }
}

TEST(RandomBits, Folds) {
    EXPECT_EQ(BitAnd(0x12345678, 0xFFFF), 0x5678);
    EXPECT_EQ(BitAnd(INT32_MIN + 1, 0xFFFF), 1);
    EXPECT_EQ(BitAnd(-1, 0x0F0F0F0F), 0x0F0F0F0F);
    EXPECT_EQ(BitAnd(0x55, 0xAA), 0);
    EXPECT_EQ(BitXor(0x5A, 0xFF), 0xA5);
    EXPECT_EQ(BitXor(0x12345678, 0x12345678), 0);
    EXPECT_EQ(BitXor(-1, 0x0F0F0F0F), static_cast<int32_t>(0xF0F0F0F0u));
    EXPECT_EQ(BitXor(BitXor(0x41, 0x37), 0x37), 0x41);
}

}  // namespace
}  // namespace vesperin
