// The UTF-8 decoder: every length, the edges of each range, and what counts
// as no UTF-8 with the bad run it reports.
#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vesperin {
namespace {

// Wraps DecodeUtf8 for std::string, passing the whole size as available, so an embedded zero byte
// is decoded rather than ending the input.
Utf8Character Decode(const std::string& s) {
    return DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

// Each row gives the bytes, the expected code point and the number of bytes used; the rows cover
// the lowest and highest code point of each length and the edges around the surrogates.
TEST(Utf8, Characters) {
    const struct {
        std::string bytes;
        char32_t codePoint;
        int32_t length;
    } cases[] = {
        {std::string("\0", 1), 0, 1},
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE5\xB9\xB4", 0x5E74, 3},  // 年
        {"\xED\x9F\xBF", 0xD7FF, 3},  // just below the surrogates
        {"\xEE\x80\x80", 0xE000, 3},  // just above them
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},  // 😀
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"ab", 0x61, 1},  // only the first character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.codePoint));
        const Utf8Character u = Decode(c.bytes);
        EXPECT_TRUE(u.valid);
        EXPECT_EQ(u.codePoint, c.codePoint);
        EXPECT_EQ(u.length, c.length);
    }
}

// Bad input gives code point 0 and the length of the bad run: 1 for a byte that cannot start a
// character, the whole sequence for a complete but forbidden one, and otherwise the bytes before
// the break, as "\xF0\x9F" followed by a new lead gives 2.
TEST(Utf8, NoUtf8AndItsBadRun) {
    const struct {
        const char* name;
        std::string bytes;
        int32_t length;
    } cases[] = {
        {"continuation byte alone", "\x80", 1},
        {"C0 (overlong lead)", "\xC0\xAF", 1},
        {"C1 (overlong lead)", "\xC1\xBF", 1},
        {"F5 (past U+10FFFF)", "\xF5\x80\x80\x80", 1},
        {"FF", "\xFF", 1},
        {"overlong three bytes", "\xE0\x80\xAF", 3},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 4},
        {"surrogate", "\xED\xA0\x80", 3},
        {"last surrogate", "\xED\xBF\xBF", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
        {"cut short at the end", "\xE2\x82", 2},
        {"cut short by an ASCII byte", "\xE2\x82x", 2},
        {"cut short by a new lead", "\xF0\x9F\xE5\xB9\xB4", 2},
        {"lead at the very end", "\xC3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Character u = Decode(c.bytes);
        EXPECT_FALSE(u.valid);
        EXPECT_EQ(u.codePoint, 0u);
        EXPECT_EQ(u.length, c.length);
    }
}

// The decoder gets fewer bytes than the character needs, and it must report the input invalid with
// a run equal to the bytes available.
TEST(Utf8, NeverReadsPastWhatIsAvailable) {
    // The bytes after `available` would complete the character: not read.
    const std::string s = "\xE5\xB9\xB4";
    for (int32_t available = 1; available < 3; ++available) {
        const Utf8Character u = DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), available);
        EXPECT_FALSE(u.valid) << available;
        EXPECT_EQ(u.length, available);
    }
}

}  // namespace
}  // namespace vesperin
