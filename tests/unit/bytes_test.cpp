// Byte-set operations: the views, slices, searches and the cut between two
// markers that the sealed-file format and the network date are read with.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "runtime/text.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

using BytesOps = BlockBalance;
using BytesFind = BlockBalance;

// ---- Byte sets ----

TEST_F(BytesOps, BytesToTextStopsAtFirstZero) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {std::string("A\0B", 3), "A"},
        {std::string("\0A", 2), ""},
        {"", ""},
        {"AB", "AB"},
        {"年", "年"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(BytesToText(Bytes(c.bytes))), c.expected);
        EXPECT_EQ(BlocksHeldBy([&] { return BytesToText(Bytes(c.bytes)); }), c.expected[0] != '\0' ? 1 : 0);
    }
}

TEST_F(BytesOps, Mid) {
    struct Case {
        int32_t start;
        int32_t n;
        const char* expected;
    };
    const std::string s = "abcdef";
    const Case cases[] = {
        {2, 3, "bcd"}, {5, 10, "ef"}, {6, 1, "f"},  {7, 1, ""},   {8, 1, ""},
        {0, 2, "ab"},  {-3, 2, "ab"}, {1, 0, ""},   {1, -1, ""},  {2, INT32_MAX, "bcdef"},
        {INT32_MIN, 2, "ab"}, {INT32_MAX, 1, ""}, {1, 6, "abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(BytesMid(Bytes(s), c.start, c.n)), c.expected) << c.start << " " << c.n;
        EXPECT_EQ(BlocksHeldBy([&] { return BytesMid(Bytes(s), c.start, c.n); }), c.expected[0] != '\0' ? 1 : 0)
            << c.start << " " << c.n;
    }
    EXPECT_EQ(BlocksHeldBy([&] { return BytesMid(BytesRef(), 1, 1); }), 0);
}

TEST_F(BytesOps, JoinOfEmptyPartsHasNoBlock) {
    static const char kEmptyBlock[8] = {1, 0, 0, 0, 0, 0, 0, 0};  // marker 1, length 0
    BytesRef lengthZero(reinterpret_cast<const uint8_t*>(kEmptyBlock) + 8, 0);
    const BytesRef empties[] = {BytesRef(), lengthZero, BytesRef()};
    EXPECT_EQ(BlocksHeldBy([&] { return JoinBytes(empties, 3); }), 0);
    const std::string ab = "ab", withZero("c\0d", 3);
    const BytesRef mixed[] = {Bytes(ab), BytesRef(), Bytes(withZero)};
    EXPECT_EQ(Str(JoinBytes(mixed, 3)), std::string("abc\0d", 5));
    const std::string parts[] = {"x", "", "yz"};
    const BytesRef refs[] = {Bytes(parts[0]), Bytes(parts[1]), Bytes(parts[2])};
    EXPECT_EQ(Str(JoinBytes(refs, 3)), "xyz");
}

TEST_F(BytesOps, LengthZeroCountsAsEmpty) {
    const uint8_t one = 7;
    BytesRef lengthZero(&one, 0);
    BytesRef negative(&one, -3);
    EXPECT_EQ(BytesLength(lengthZero), 0);
    EXPECT_EQ(BytesLength(negative), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return ByteSet::FromBytes(&one, 0); }), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return BytesToText(negative); }), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return ReadTextFromBytes(lengthZero); }), 0);
    EXPECT_EQ(FindBytes(Bytes("a"), lengthZero), -1);
    EXPECT_EQ(ByteSet().Length(), 0);
    EXPECT_EQ(ByteSet().Data(), nullptr);
}

TEST_F(BytesOps, TextAndBytesConvert) {
    ByteSet b = TextToBytes("年a");
    EXPECT_EQ(b.Length(), 3);
    EXPECT_EQ(Str(b), "年a");
    EXPECT_EQ(BlocksHeldBy([&] { return TextToBytes(""); }), 0);
    BytesRef v = TextBytes("abc");
    EXPECT_EQ(v.n, 3);
    EXPECT_EQ(BytesLength(TextBytes(Text())), 0);
    EXPECT_EQ(Str(BytesToText(b)), "年a");
}

TEST_F(BytesOps, MakeAndCopies) {
    ByteSet z = ByteSet::Make(3);
    EXPECT_EQ(Str(z), std::string(3, '\0'));
    EXPECT_EQ(BlocksHeldBy([&] { return ByteSet::Make(0); }), 0);
    EXPECT_EQ(BlocksHeldBy([&] { return ByteSet::Make(-1); }), 0);
    ByteSet a = ByteSet::FromBytes("xyz", 3);
    ByteSet b = a;
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(Str(b), "xyz");
    ByteSet& same = b;
    b = same;
    EXPECT_EQ(Str(b), "xyz");
    ByteSet c = ByteSet::FromBytes(a.Data(), a.Length());
    a = ByteSet();
    EXPECT_EQ(Str(c), "xyz");
    EXPECT_EQ(BlocksHeldBy([&] { return ByteSet::FromBytes("x", 0); }), 0);
}

TEST_F(BytesOps, ReadTextFromBytes) {
    const std::string t("ab\0cd", 5);
    struct TextCase {
        int32_t pos;
        const char* expected;
    };
    const TextCase textCases[] = {{1, "ab"}, {2, "b"}, {3, ""}, {4, "cd"}, {5, "d"}, {6, ""}, {0, ""}};
    for (const auto& c : textCases) EXPECT_EQ(Str(ReadTextFromBytes(Bytes(t), c.pos)), c.expected) << c.pos;
    EXPECT_EQ(Str(ReadTextFromBytes(Bytes(t))), "ab");
    EXPECT_EQ(BlocksHeldBy([&] { return ReadTextFromBytes(BytesRef()); }), 0);
}

TEST_F(BytesFind, Table) {
    struct Case {
        std::string s;
        std::string needle;
        int32_t start;
        int32_t expected;
    };
    const Case cases[] = {
        {"xx@BBByy", "@BBB", 1, 3},
        {"xx@BBByy", "@BBB", 4, -1},
        {"xx@BBByy", "@BBB", 3, 3},
        {"xx@BBByy", "@BBB", 0, 3},
        {"xx@BBByy", "@BBB", -9, 3},
        {"xx@BBByy", "@BBB", 5, -1},
        {"xx@BBByy", "@BBB", INT32_MAX, -1},
        {"abc@###", "@###", 1, 4},
        {"@@@BBB", "@BBB", 1, 3},
        {"@AA@AAA", "@AAA", 1, 4},
        {"abc", "abc", 1, 1},
        {"ab", "abc", 1, -1},
        {"", "a", 1, -1},
        {"abc", "", 1, -1},
        {"abcabc", "c", 4, 6},
        {std::string("a\0b\0c", 5), std::string("\0c", 2), 1, 4},
        // no regard to double-byte characters: A1 B0 straddles 啊啊
        {"啊啊", "\xA1\xB0", 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindBytes(Bytes(c.s), Bytes(c.needle), c.start), c.expected) << c.s << " / " << c.needle << " from "
                                                                             << c.start;
    }
    EXPECT_EQ(FindBytes(Bytes("xx@BBByy"), Bytes("@BBB")), 3) << "start 1 when left out";
}



TEST(BytesCutBetween, FollowsTheMarkerRules) {
    const struct {
        std::string data, opening, closing, expected;
        const char* what;
    } cases[] = {
        {"xx@AAAbody@###yy", "@AAA", "@###", "body", "plain case"},
        {"@AAAbody@###", "@AAA", "@###", "body", "markers at both ends"},
        {"xxbody@###", "@AAA", "@###", "", "opening missing"},
        {"xx@AAAbody", "@AAA", "@###", "", "closing missing"},
        {"@###xx@AAAbody", "@AAA", "@###", "", "closing only before the opening"},
        {"xx@AAA@###body@###", "@AAA", "@###", "", "closing at the very start of the rest"},
        {"xx@AAA", "@AAA", "@###", "", "opening ends the data"},
        {"@AAA@AAAbody@###", "@AAA", "@###", "@AAAbody", "doubled opening: the first counts"},
        {"@AAAone@###two@###", "@AAA", "@###", "one", "doubled closing: the first counts"},
        {"@AAAone@###@AAAtwo@###", "@AAA", "@###", "one", "second payload after the first"},
        {"abc", "ab", "bc", "", "closing overlapping the opening is not in the rest"},
        {"ab--bc", "ab", "bc", "--", "short markers"},
        {std::string("@AAA\0x\0@###", 11), "@AAA", "@###", std::string("\0x\0", 3), "zero bytes kept"},
        {"", "@AAA", "@###", "", "empty data"},
        {"xx@AAAbody@###", "", "@###", "", "empty opening"},
        {"xx@AAAbody@###", "@AAA", "", "", "empty closing"},
        {"@AA", "@AAA", "@###", "", "opening longer than the data"},
        {"|pw----stamp|", "|", "----", "pw", "header password field"},
        {"|pw----stamp|", "----", "|", "stamp", "header stamp field"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(CutBetween(Bytes(c.data), Bytes(c.opening), Bytes(c.closing))), c.expected) << c.what;
    }
}

TEST(BytesCutBetween, GivesNoBlockForAnEmptyResult) {
    EXPECT_EQ(BlocksHeldBy([&] { return CutBetween(Bytes("@AAA@###"), Bytes("@AAA"), Bytes("@###")); }), 0);
}

}  // namespace
}  // namespace vesperin
