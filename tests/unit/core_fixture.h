// What the core's unit tests share: std::string views of Text and ByteSet,
// a fixture that turns fatal errors into exceptions and checks that a test
// gives back every block it was handed, and one that releases a pinned tick
// count.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/host_native.h"
#include "runtime/text.h"

namespace vesperin {

inline std::string Str(const Text& t) { return t.c_str(); }

inline std::string Str(const ByteSet& b) {
    return b.Length() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

inline BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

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

// For tests that pin the tick count the salt is drawn from: released again
// after every test, so no later test draws from a pinned count.
class PinnedTicks : public ::testing::Test {
protected:
    void TearDown() override { native::ClearTickCount(); }
};

}  // namespace vesperin
