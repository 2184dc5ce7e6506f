// What the core's unit tests share: the string views of Text and ByteSet, a
// fixture that checks that a test gives back every block it was handed, the
// count of blocks a value holds, and a fixture that releases a pinned tick
// count.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/host_native.h"
#include "runtime/text.h"
#include "tests/support/byte_views.h"

namespace vesperin {

// Every test starts and ends with the same number of live blocks, so a leak
// or a double release shows up as a count mismatch.
class BlockBalance : public ::testing::Test {
protected:
    void SetUp() override { before_ = native::LiveBlockCount(); }
    void TearDown() override {
        EXPECT_EQ(native::LiveBlockCount(), before_) << "blocks leaked or released twice";
    }

private:
    int64_t before_ = 0;
};

// The blocks the value `make()` returns holds: one for a text or byte set
// with bytes, none for an empty one.
template <typename Make>
int64_t BlocksHeldBy(Make make) {
    const int64_t before = native::LiveBlockCount();
    const auto value = make();
    return native::LiveBlockCount() - before;
}

// For tests that pin the tick count the salt is drawn from: released again
// after every test, so no later test draws from a pinned count.
class PinnedTicks : public ::testing::Test {
protected:
    void TearDown() override { native::ClearTickCount(); }
};

}  // namespace vesperin
