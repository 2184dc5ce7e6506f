// The blocks behind every Text and ByteSet: what Release frees, zero-filled
// allocation, sizes that do not fit, and the native stand-in's tick count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "runtime/host_native.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

using ReleaseRule = BlockBalance;
using HostTicks = BlockBalance;

// ---- Release ----

TEST_F(ReleaseRule, NullIsLeftAloneAndABlockIsFreed) {
    const int64_t before = native::LiveBlockCount();
    Release(nullptr);
    EXPECT_EQ(native::LiveBlockCount(), before) << "null";

    void* block = Allocate(16);
    EXPECT_EQ(native::LiveBlockCount(), before + 1);
    Release(block);
    EXPECT_EQ(native::LiveBlockCount(), before) << "the heap block is freed";
}

TEST_F(ReleaseRule, AllocateGivesZeroFilledBlocks) {
    for (int32_t size : {0, 1, 64, 4096}) {
        auto* p = static_cast<uint8_t*>(Allocate(size));
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size << " at " << i;
        Release(p);
    }
}

// A length that does not fit an int32 must end in the out-of-memory path,
// never in a wrapped size and a short block.
TEST(ReleaseDeathTest, OversizedBlocksAreOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Allocate(-1), "out of memory");
    EXPECT_DEATH(ByteSet::Make(INT32_MAX - 4), "out of memory");
}

// ---- Tick count override of the stand-in ----

TEST_F(HostTicks, OverrideIsReturnedUntilCleared) {
    native::SetTickCount(12345);
    EXPECT_EQ(TickCount(), 12345u);
    native::SetTickCount(7);
    EXPECT_EQ(TickCount(), 7u);
    native::ClearTickCount();
}

}  // namespace
}  // namespace vesperin
