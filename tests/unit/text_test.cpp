// Text operations. This file is compiled with -fexec-charset=GBK, so a
// literal such as "年" here is the GBK bytes C4 EA.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "runtime/gbk.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

using TextSlices = BlockBalance;
using TextJoin = BlockBalance;
using TextTrim = BlockBalance;
using TextNumbers = BlockBalance;
using TextHalfWidth = BlockBalance;
using TextValues = BlockBalance;

// ---- Slices ----

TEST_F(TextSlices, Left) {
    // Each case gives a text, a count and the expected left part: a count above the length gives
    // the whole text, and zero or a negative count gives the empty text.
    struct Case {
        const char* t;
        int32_t n;
        const char* left;
    };
    // For example, {"abc", 2} keeps "ab", and {"abc", INT32_MAX} checks that a huge count still
    // gives "abc"; {"", 2} gives "" because there is nothing to take.
    const Case cases[] = {
        {"abc", 5, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "ab"},
        {"abc", 0, ""},    {"abc", -4, ""},   {"", 2, ""},
        {"abc", INT32_MAX, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(TextLeft(c.t, c.n)), c.left) << c.t << " " << c.n;
        // A non-empty result is expected to hold exactly one block and an empty result none, so an
        // empty left part allocates nothing.
        EXPECT_EQ(BlocksHeldBy([&] { return TextLeft(c.t, c.n); }), c.left[0] != '\0' ? 1 : 0);
    }
}

// Lengths count bytes, so two double-byte characters give 4; the default Text and a null pointer
// both count as 0.
TEST_F(TextSlices, LengthCountsBytesOfDoubleByteCharacters) {
    EXPECT_EQ(TextLength("年月"), 4);
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength(Text()), 0);
    EXPECT_EQ(TextLength(static_cast<const char*>(nullptr)), 0);
}
// ---- Join and compare ----

TEST_F(TextJoin, JoinsAnyNumberOfParts) {
    // Empty parts add nothing: "ab", "" and "c" join to "abc".
    EXPECT_EQ(Str(JoinTexts("ab", "", "c")), "abc");
    EXPECT_EQ(Str(JoinTexts("|", "pw", "----", "2013年5月1日", "|")), "|pw----2013年5月1日|");
    Text t = CopyText("xy");
    // The same Text passed as both parts must be read whole for each, giving "xyxy".
    EXPECT_EQ(Str(JoinTexts(t, t)), "xyxy") << "one value as two parts";
    EXPECT_EQ(Str(JoinTexts(Text(), "a")), "a");
    // The array form takes an explicit count, so a count of 0 joins nothing and gives length 0.
    const TextRef parts[] = {"1", "", "22", "333"};
    EXPECT_EQ(Str(JoinTexts(parts, 4)), "122333");
    EXPECT_EQ(TextLength(JoinTexts(parts, 0)), 0);
}

// Joining only empty parts gives a result that reports IsEmpty, not just length 0.
TEST_F(TextJoin, EmptyPartsOnlyGiveLengthZero) {
    EXPECT_EQ(TextLength(JoinTexts("", "")), 0);
    EXPECT_TRUE(JoinTexts(Text(), "", Text()).IsEmpty());
}

// Results are -1, 0 or 1 only, and bytes compare as unsigned: "\x80" sorts after "a" because 0x80
// > 0x61, and "a" sorts after "A" because case is not folded.
TEST_F(TextJoin, CompareIsUnsignedBytewise) {
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    };
    const Case cases[] = {
        {"a", "b", -1}, {"b", "a", 1},  {"", "", 0},      {"abc", "abc", 0},
        {"a", "A", 1},  {"ab", "a", 1}, {"", "a", -1},    {"\x80", "a", 1},
        {"年", "年", 0}, {"年", "月", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareTexts(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // The default Text must compare equal to "".
    EXPECT_EQ(CompareTexts(Text(), ""), 0) << "the empty text compares as \"\"";
}
// ---- TrimBoth ----

TEST_F(TextTrim, RemovesOnlyBlankAndFullWidthBlank) {
    // Only the ASCII blank and the two-byte full-width blank are trimmed, from both ends; tabs, CR
    // and LF stay, and so do inner blanks such as the two in "a  b".
    struct Case {
        const char* t;
        const char* expected;
    };
    // The trim walks by character: in "\xB0\xA1\xA1\xA1" only the final two-byte pair is removed
    // as a blank, and in "x\xA1" the lone A1 stays.
    const Case cases[] = {
        {"　 ab c 　", "ab c"},
        {"   ", ""},
        {"　　", ""},
        {" 　 ", ""},
        {"", ""},
        {"\tab", "\tab"},
        {"ab\r\n", "ab\r\n"},
        {" a  b ", "a  b"},
        {"啊　", "啊"},
        {"　啊", "啊"},
        // 0xA1 as the trail byte of the last character is not half of a blank
        {"\xB0\xA1", "\xB0\xA1"},
        {"\xB0\xA1 ", "\xB0\xA1"},
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        {"x\xA1", "x\xA1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(TrimBoth(c.t)), c.expected) << "[" << c.t << "]";
        // The same block rule as for Left holds: one block for a non-empty result, none when
        // trimming leaves nothing.
        EXPECT_EQ(BlocksHeldBy([&] { return TrimBoth(c.t); }), c.expected[0] != '\0' ? 1 : 0) << "[" << c.t << "]";
    }
}
// ---- Numbers ----

TEST_F(TextNumbers, IntegerToText) {
    // The cases cover zero, both signs and both int32 extremes; INT32_MIN has no positive
    // counterpart in int32, so it must be written without being negated.
    struct Case {
        int32_t n;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {2013, "2013"},
        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(IntegerToText(c.n)), c.expected) << c.n;
}

// ToInteger skips leading whitespace and the full-width blank, takes an ASCII or full-width sign,
// reads ASCII or full-width digits and stops at the first other character; with no digits the
// result is 0.
TEST_F(TextNumbers, ToInteger) {
    struct Case {
        const char* t;
        int32_t expected;
    };
    // For example, "  -42abc" reads -42, "１／２" stops at the slash after 1, "- 5" gives 0 because
    // the blank ends the number before any digit, and "08" is read as decimal 8.
    const Case cases[] = {
        {"08", 8},
        {"１２", 12},
        {"x", 0},
        {"", 0},
        {"  -42abc", -42},
        {"+7", 7},
        {"\t\n 5", 5},
        {"－５", -5},
        {"＋５", 5},
        {"　１", 1},
        {"１２时", 12},
        {"１／２", 1},
        {"／5", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // beyond int32 the value saturates
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ToInteger(c.t), c.expected) << "[" << c.t << "]";
    // The default Text reads as 0.
    EXPECT_EQ(ToInteger(Text()), 0);
}
// ---- Half-width mapping of the frame ----

TEST_F(TextHalfWidth, MapsFullWidthFormsByCharacter) {
    // Mapping goes character by character: a full-width form with a single-byte equivalent becomes
    // that byte, and every other character stays as it is.
    struct Case {
        const char* t;
        const char* expected;
    };
    // A lone lead byte at the end, as in "a\xA3", passes through unchanged, and the empty text
    // maps to the empty text.
    const Case cases[] = {
        {"ＡＢｃ１９", "ABc19"},
        {"　", " "},
        {"！～＄＠｝", "!~$@}"},
        {"／＼", "/\\"},
        {"a年Ｂ", "a年B"},
        // full-width yen and macron have no single-byte form in code page 936
        {"￥", "￥"},
        {"￣", "￣"},
        {"￡", "￡"},
        {"、", "、"},
        // B0 A3 is one character; the A3 A1 across it is not a full-width "!"
        {"\xB0\xA3\xA1\xA1", "\xB0\xA3 "},
        {"a\xA3", "a\xA3"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(MapToHalfWidth(c.t)), c.expected) << "[" << c.t << "]";
}
// ---- Value semantics ----

TEST_F(TextValues, CopiesOwnTheirBlocks) {
    // A copy gets its own storage, so the two pointers differ; self-assignment keeps the value,
    // and a move leaves the source empty.
    Text a = CopyText("abc");
    Text b = a;
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(Str(b), "abc");
    Text& same = b;
    b = same;  // self-assignment keeps the value
    EXPECT_EQ(Str(b), "abc");
    Text c;
    c = a;
    // Resetting a after c = a leaves c intact, which shows that c holds its own copy.
    a = Text();
    EXPECT_EQ(Str(c), "abc");
    Text d = std::move(c);
    EXPECT_TRUE(c.IsEmpty()) << "moved from";
    EXPECT_EQ(Str(d), "abc");
    // Empty texts hold no block, whether default-made, copied from "" or made from zero bytes;
    // FromBytes takes exactly the byte count it is given.
    EXPECT_EQ(BlocksHeldBy([&] { return Text(Text()); }), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return CopyText(""); }), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return Text::FromBytes("abc", 0); }), 0);
    EXPECT_EQ(Str(Text::FromBytes("abc", 2)), "ab");
}

// ---- GBK literals ----
// Sources are UTF-8 and texts GBK; the core writes its GBK bytes as escapes
// (clang has no GBK execution character set), and these must agree.

TEST(GbkLiterals, SourceLiteralsAreGbkBytes) {
    // If this fails, the build used another execution charset, and every GBK expectation in this
    // file is then meaningless.
    EXPECT_EQ(std::string("年"), std::string("\xC4\xEA")) << "tests must be built with -fexec-charset=GBK";
    EXPECT_EQ(std::string("啊"), std::string("\xB0\xA1"));
}

TEST(GbkLiterals, ConstantsMatchTheCharacters) {
    // Each constant must equal its literal byte for byte; EXPECT_STREQ compares the contents, not
    // the pointers.
    struct Case {
        const char* constant;
        const char* literal;
    };
    const Case cases[] = {
        {gbk::kYear, "年"},
        {gbk::kMonth, "月"},
        {gbk::kDay, "日"},
        {gbk::kHour, "时"},
        {gbk::kMinute, "分"},
        {gbk::kSecond, "秒"},
        {gbk::kFullWidthBlank, "　"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.constant, c.literal);
}

}  // namespace
}  // namespace vesperin
