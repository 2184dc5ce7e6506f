// Text, ByteSet and TextArray operations, the release rule and the native
// frame stand-in. This file is compiled with -fexec-charset=GBK, so a
// literal such as "年" here is the GBK bytes C4 EA.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gbk.h"
#include "runtime/host_native.h"
#include "runtime/platform.h"
#include "runtime/text.h"
#include "core_fixture.h"

using namespace vesperin;

namespace {

std::vector<std::string> Pieces(const TextArray& a) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= ElementCount(a); ++i) out.emplace_back(Element(a, i).s);
    return out;
}

using TextSlices = BlockBalance;
using TextCodes = BlockBalance;
using TextJoin = BlockBalance;
using TextTrim = BlockBalance;
using TextReplace = BlockBalance;
using TextSplit = BlockBalance;
using TextArrays = BlockBalance;
using TextNumbers = BlockBalance;
using TextHalfWidth = BlockBalance;
using TextValues = BlockBalance;
using BytesOps = BlockBalance;
using BytesFind = BlockBalance;
using ReleaseRule = BlockBalance;
using TextHostClock = BlockBalance;

// ---- Slices ----

struct SliceCase {
    const char* t;
    int32_t start;  // TextMid only
    int32_t n;
    const char* expected;
};

TEST_F(TextSlices, Mid) {
    const SliceCase cases[] = {
        {"abcdef", 5, 10, "ef"},  {"abcdef", 7, 1, ""},   {"abcdef", 0, 2, ""},
        {"abcdef", -1, 2, ""},    {"abcdef", 6, 1, "f"},  {"abcdef", 2, 3, "bcd"},
        {"abcdef", 1, 0, ""},     {"abcdef", 2, -1, ""},  {"", 1, 1, ""},
        {"abcdef", 3, INT32_MAX, "cdef"}, {"abcdef", INT32_MAX, 1, ""},
    };
    for (const auto& c : cases) {
        Text r = TextMid(c.t, c.start, c.n);
        EXPECT_EQ(Str(r), c.expected) << c.t << " " << c.start << " " << c.n;
        EXPECT_EQ(r.HasBlock(), c.expected[0] != '\0') << "an empty result has no block";
    }
}

TEST_F(TextSlices, LeftAndRight) {
    struct Case {
        const char* t;
        int32_t n;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"abc", 5, "abc", "abc"}, {"abc", 3, "abc", "abc"}, {"abc", 2, "ab", "bc"},
        {"abc", 0, "", ""},       {"abc", -4, "", ""},      {"", 2, "", ""},
        {"abc", INT32_MAX, "abc", "abc"},
    };
    for (const auto& c : cases) {
        Text l = TextLeft(c.t, c.n);
        Text r = TextRight(c.t, c.n);
        EXPECT_EQ(Str(l), c.left) << c.t << " " << c.n;
        EXPECT_EQ(Str(r), c.right) << c.t << " " << c.n;
        EXPECT_EQ(l.HasBlock(), c.left[0] != '\0');
        EXPECT_EQ(r.HasBlock(), c.right[0] != '\0');
    }
}

TEST_F(TextSlices, LengthCountsBytesOfDoubleByteCharacters) {
    EXPECT_EQ(TextLength("年月"), 4);
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength(Text()), 0);
    EXPECT_EQ(TextLength(static_cast<const char*>(nullptr)), 0);
}

// ---- Character codes ----

TEST_F(TextCodes, CharCodeIsSignedByte) {
    struct Case {
        const char* t;
        int32_t pos;
        int32_t expected;
    };
    const Case cases[] = {
        {"啊", 1, -80}, {"啊", 2, -95}, {"A", 1, 65}, {"A", 2, 0},
        {"A", 0, 0},    {"A", -1, 0},   {"", 1, 0},   {"\x7F\xFF", 2, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CharCode(c.t, c.pos), c.expected) << c.t << " " << c.pos;
    EXPECT_EQ(CharCode("啊"), -80) << "position 1 when left out";
}

TEST_F(TextCodes, CharFromCodeTakesLowByte) {
    struct Case {
        int32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {321, "A"}, {65, "A"}, {256, ""}, {0, ""}, {-1, "\xFF"}, {0xB0, "\xB0"}, {-256, ""},
    };
    for (const auto& c : cases) {
        Text r = CharFromCode(c.code);
        EXPECT_EQ(Str(r), c.expected) << c.code;
        EXPECT_EQ(r.HasBlock(), c.expected[0] != '\0') << c.code;
    }
}

// ---- Join and compare ----

TEST_F(TextJoin, JoinsAnyNumberOfParts) {
    EXPECT_EQ(Str(JoinTexts("ab", "", "c")), "abc");
    EXPECT_EQ(Str(JoinTexts("|", "pw", "----", "2013年5月1日", "|")), "|pw----2013年5月1日|");
    Text t = CopyText("xy");
    EXPECT_EQ(Str(JoinTexts(t, t)), "xyxy") << "one value as two parts";
    EXPECT_EQ(Str(JoinTexts(Text(), "a")), "a");
    const TextRef parts[] = {"1", "", "22", "333"};
    EXPECT_EQ(Str(JoinTexts(parts, 4)), "122333");
    EXPECT_EQ(TextLength(JoinTexts(parts, 0)), 0);
}

TEST_F(TextJoin, EmptyPartsOnlyGiveLengthZero) {
    EXPECT_EQ(TextLength(JoinTexts("", "")), 0);
    EXPECT_TRUE(JoinTexts(Text(), "", Text()).IsEmpty());
}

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
    EXPECT_EQ(CompareTexts(Text(), ""), 0) << "the empty text compares as \"\"";
}

// ---- TrimBoth ----

TEST_F(TextTrim, RemovesOnlyBlankAndFullWidthBlank) {
    struct Case {
        const char* t;
        const char* expected;
    };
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
        Text r = TrimBoth(c.t);
        EXPECT_EQ(Str(r), c.expected) << "[" << c.t << "]";
        EXPECT_EQ(r.HasBlock(), c.expected[0] != '\0') << "[" << c.t << "]";
    }
}

// ---- ReplaceText ----

struct ReplaceCase {
    const char* t;
    const char* find;
    const char* replacement;
    ReplaceOptions options;
    const char* expected;
};

ReplaceOptions From(int32_t start, int32_t count = -1, bool matchCase = true) {
    ReplaceOptions o;
    o.start = start;
    o.count = count;
    o.matchCase = matchCase;
    return o;
}

TEST_F(TextReplace, Table) {
    const ReplaceOptions all;
    const ReplaceCase cases[] = {
        {"2000年1月1日12时5分", "2000年1月1日", "", all, "12时5分"},
        {"1 GMT", "gmt", "", From(1, -1, false), "1 "},
        {"1 GMT", "gmt", "", all, "1 GMT"},
        {"aaa", "a", "bb", all, "bbbbbb"},
        {"aaaa", "aa", "b", all, "bb"},
        {"aaa", "aa", "b", all, "ba"},
        {"abcabc", "abc", "x", From(2), "abcx"},
        {"a.a.a", ".", "-", From(1, 1), "a-a.a"},
        {"a.a.a", ".", "-", From(1, 2), "a-a-a"},
        {"a.a.a", ".", "-", From(1, 9), "a-a-a"},
        {"a.a.a", ".", "-", From(1, 0), "a.a.a"},
        {"a.a.a", ".", "-", From(1, -2), "a.a.a"},
        {"a.a.a", ".", "-", From(0), "a.a.a"},
        {"a.a.a", ".", "-", From(5), "a.a.a"},
        {"a.a.a", ".", "-", From(4), "a.a-a"},
        {"abc", "", "x", all, "abc"},
        {"abc", "abcd", "x", all, "abc"},
        {"abc", "x", "y", all, "abc"},
        {"ABC", "b", "x", From(1, -1, false), "AxC"},
        // A match never begins on the trail byte of a character the scan
        // stepped over: 啊啊 is B0 A1 B0 A1, and A1 B0 straddles the two.
        {"啊啊", "\xA1\xB0", "x", all, "啊啊"},
        {"啊a", "a", "b", all, "啊b"},
        {"\x81\x40@", "@", "-", all, "\x81\x40-"},
        {"年月年", "年", "", all, "月"},
    };
    for (const auto& c : cases) {
        Text r = ReplaceText(c.t, c.find, c.replacement, c.options);
        EXPECT_EQ(Str(r), c.expected) << c.t << " / " << c.find << " start " << c.options.start
                                      << " count " << c.options.count;
    }
}

TEST_F(TextReplace, EverythingReplacedAwayIsATerminatorOnlyBlock) {
    Text r = ReplaceText("2000年1月1日", "2000年1月1日");
    EXPECT_EQ(TextLength(r), 0);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(CompareTexts(r, Text()), 0) << "treated like the empty text";
    EXPECT_EQ(Str(JoinTexts(r, "x")), "x");
}

TEST_F(TextReplace, EmptyTextGivesEmpty) {
    Text r = ReplaceText("", "a", "b");
    EXPECT_FALSE(r.HasBlock());
    EXPECT_FALSE(ReplaceText(Text(), "a").HasBlock());
}

// ---- SplitText ----

struct SplitCase {
    const char* t;
    const char* separator;
    int32_t limit;  // -1: left out
    std::vector<std::string> expected;
};

TEST_F(TextSplit, Table) {
    const SplitCase cases[] = {
        {"a,,b,", ",", -1, {"a", "", "b"}},
        {",a", ",", -1, {"", "a"}},
        {"abc", "", -1, {"abc"}},
        {"", ",", -1, {}},
        {",", ",", -1, {""}},
        {",,", ",", -1, {"", ""}},
        {"abc", ",", -1, {"abc"}},
        {"ab", "abc", -1, {"ab"}},
        {"Fri, 26 Apr 2013 04:30:45", ", ", -1, {"Fri", "26 Apr 2013 04:30:45"}},
        {"26 Apr 2013 04:30:45", " ", -1, {"26", "Apr", "2013", "04:30:45"}},
        {"04:30:45", ":", -1, {"04", "30", "45"}},
        {"a,b,c", ",", 2, {"a", "b"}},
        {"a,b,c", ",", 1, {"a"}},
        {"a,b,c", ",", 3, {"a", "b", "c"}},
        {"a,b,c,", ",", 3, {"a", "b", "c"}},
        {"a,b,c", ",", 9, {"a", "b", "c"}},
        {"a,b,c", ",", 0, {}},
        {"a,b,c", ",", -5, {}},
        {"abc", "", 0, {}},
        {"啊,啊", ",", -1, {"啊", "啊"}},
        // 丂 is 81 40: its trail byte is "@" and must not split it
        {"\x81\x40@x", "@", -1, {"\x81\x40", "x"}},
        // a lead byte before the terminator ends the scan
        {"ab\xB0", ",", -1, {"ab\xB0"}},
        {"a,\xB0", ",", -1, {"a", "\xB0"}},
    };
    for (const auto& c : cases) {
        TextArray a = c.limit == -1 ? SplitText(c.t, c.separator) : SplitTextLimited(c.t, c.separator, c.limit);
        EXPECT_EQ(Pieces(a), c.expected) << "[" << c.t << "] by [" << c.separator << "] limit " << c.limit;
    }
}

TEST_F(TextSplit, SeparatorDefaultsToComma) {
    TextArray a = SplitText("x,y");
    EXPECT_EQ(Pieces(a), (std::vector<std::string>{"x", "y"}));
}

TEST_F(TextSplit, EmptyPiecesHaveNoBlock) {
    TextArray a = SplitText(",a", ",");
    ASSERT_EQ(ElementCount(a), 2);
    EXPECT_STREQ(Element(a, 1).s, "");
}

// ---- TextArray ----

TEST_F(TextArrays, ElementOutsideRangeIsFatalErrorOne) {
    TextArray a = SplitText("a,b");
    TextArray none;
    EXPECT_EQ(FatalNumberOf([&] { Element(a, 0); }), 1);
    EXPECT_EQ(FatalNumberOf([&] { Element(a, 3); }), 1);
    EXPECT_EQ(FatalNumberOf([&] { Element(a, -1); }), 1);
    EXPECT_EQ(FatalNumberOf([&] { Element(none, 1); }), 1);
    EXPECT_EQ(FatalNumberOf([&] { Element(a, 2); }), -1);
    EXPECT_EQ(ElementCount(none), 0);
}

TEST_F(TextArrays, ReleasingAnArrayReleasesItsElements) {
    int64_t before = native::LiveBlockCount();
    {
        TextArray a = SplitText("a,b,c");
        EXPECT_EQ(native::LiveBlockCount(), before + 4) << "three elements and the array block";
        a = SplitText("x");  // the old array and its elements go first
        EXPECT_EQ(native::LiveBlockCount(), before + 2);
        a.Set(1, CopyText("y"));
        EXPECT_EQ(native::LiveBlockCount(), before + 2) << "the replaced element is released";
        EXPECT_STREQ(Element(a, 1).s, "y");
        TextArray b = std::move(a);
        EXPECT_EQ(ElementCount(a), 0);
        EXPECT_EQ(ElementCount(b), 1);
    }
    EXPECT_EQ(native::LiveBlockCount(), before);
}

TEST_F(TextArrays, MadeArrayHasEmptyElements) {
    TextArray a = TextArray::Make(3);
    EXPECT_EQ(ElementCount(a), 3);
    EXPECT_STREQ(Element(a, 2).s, "");
    EXPECT_EQ(ElementCount(TextArray::Make(0)), 0);
    EXPECT_EQ(FatalNumberOf([&] { a.Set(4, CopyText("x")); }), 1);
}

// ---- Numbers ----

TEST_F(TextNumbers, HexText) {
    struct Case {
        int32_t n;
        const char* expected;
    };
    const Case cases[] = {
        {255, "FF"}, {0, "0"}, {-1, "FFFFFFFF"}, {10, "A"}, {0x1234ABCD, "1234ABCD"},
        {INT32_MIN, "80000000"}, {INT32_MAX, "7FFFFFFF"}, {16, "10"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(HexText(c.n)), c.expected) << c.n;
}

TEST_F(TextNumbers, IntegerToText) {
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

TEST_F(TextNumbers, ToInteger) {
    struct Case {
        const char* t;
        int32_t expected;
    };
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
    EXPECT_EQ(ToInteger(Text()), 0);
}

TEST_F(TextNumbers, BlankText) {
    EXPECT_EQ(Str(BlankText(3)), "   ");
    EXPECT_EQ(Str(BlankText(1)), " ");
    EXPECT_FALSE(BlankText(0).HasBlock());
    EXPECT_FALSE(BlankText(-2).HasBlock());
}

// ---- Half-width mapping of the frame ----

TEST_F(TextHalfWidth, MapsFullWidthFormsByCharacter) {
    struct Case {
        const char* t;
        const char* expected;
    };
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
    Text a = CopyText("abc");
    Text b = a;
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(Str(b), "abc");
    Text& same = b;
    b = same;  // self-assignment keeps the value
    EXPECT_EQ(Str(b), "abc");
    Text c;
    c = a;
    a = Text();
    EXPECT_EQ(Str(c), "abc");
    Text d = std::move(c);
    EXPECT_FALSE(c.HasBlock());
    EXPECT_EQ(Str(d), "abc");
    EXPECT_FALSE(Text(Text()).HasBlock());
    EXPECT_FALSE(CopyText("").HasBlock());
    EXPECT_FALSE(Text::FromBytes("abc", 0).HasBlock());
    EXPECT_EQ(Str(Text::FromBytes("abc", 2)), "ab");
}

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
        Text r = BytesToText(Bytes(c.bytes));
        EXPECT_EQ(Str(r), c.expected);
        EXPECT_EQ(r.HasBlock(), c.expected[0] != '\0');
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
        ByteSet r = BytesMid(Bytes(s), c.start, c.n);
        EXPECT_EQ(Str(r), c.expected) << c.start << " " << c.n;
        EXPECT_EQ(r.HasBlock(), c.expected[0] != '\0') << c.start << " " << c.n;
    }
    EXPECT_FALSE(BytesMid(BytesRef(), 1, 1).HasBlock());
}

TEST_F(BytesOps, JoinOfEmptyPartsHasNoBlock) {
    static const char kEmptyBlock[8] = {1, 0, 0, 0, 0, 0, 0, 0};  // marker 1, length 0
    BytesRef lengthZero(reinterpret_cast<const uint8_t*>(kEmptyBlock) + 8, 0);
    EXPECT_FALSE(JoinBytes(ByteSet(), ByteSet()).HasBlock());
    EXPECT_FALSE(JoinBytes(lengthZero, BytesRef(), ByteSet()).HasBlock());
    EXPECT_EQ(Str(JoinBytes(Bytes("ab"), ByteSet(), Bytes(std::string("c\0d", 3)))), std::string("abc\0d", 5));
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
    EXPECT_FALSE(CopyBytes(lengthZero).HasBlock());
    EXPECT_FALSE(BytesToText(negative).HasBlock());
    EXPECT_EQ(ReadByteFromBytes(lengthZero, 1), 0);
    EXPECT_EQ(FindBytes(Bytes("a"), lengthZero), -1);
    EXPECT_EQ(ByteSet().Length(), 0);
    EXPECT_EQ(ByteSet().Data(), nullptr);
}

TEST_F(BytesOps, TextAndBytesConvert) {
    ByteSet b = TextToBytes("年a");
    EXPECT_EQ(b.Length(), 3);
    EXPECT_EQ(Str(b), "年a");
    EXPECT_FALSE(TextToBytes("").HasBlock());
    BytesRef v = TextBytes("abc");
    EXPECT_EQ(v.n, 3);
    EXPECT_EQ(BytesLength(TextBytes(Text())), 0);
    EXPECT_EQ(Str(BytesToText(b)), "年a");
}

TEST_F(BytesOps, MakeAndCopy) {
    ByteSet z = BlankBytes(3);
    EXPECT_EQ(Str(z), std::string(3, '\0'));
    EXPECT_FALSE(BlankBytes(0).HasBlock());
    EXPECT_FALSE(BlankBytes(-1).HasBlock());
    ByteSet a = ByteSet::FromBytes("xyz", 3);
    ByteSet b = a;
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(Str(b), "xyz");
    ByteSet& same = b;
    b = same;
    EXPECT_EQ(Str(b), "xyz");
    ByteSet c = CopyBytes(a);
    a = ByteSet();
    EXPECT_EQ(Str(c), "xyz");
    EXPECT_FALSE(ByteSet::FromBytes("x", 0).HasBlock());
}

TEST_F(BytesOps, ReadFromBytes) {
    const std::string s("\x10\x20\xF0", 3);
    struct Case {
        int32_t pos;
        int32_t expected;
    };
    const Case cases[] = {{3, 240}, {4, 0}, {1, 16}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(ReadByteFromBytes(Bytes(s), c.pos), c.expected) << c.pos;
    EXPECT_EQ(ReadByteFromBytes(Bytes(s)), 16);
    EXPECT_EQ(ReadByteFromBytes(BytesRef(), 1), 0);

    const std::string t("ab\0cd", 5);
    struct TextCase {
        int32_t pos;
        const char* expected;
    };
    const TextCase textCases[] = {{1, "ab"}, {2, "b"}, {3, ""}, {4, "cd"}, {5, "d"}, {6, ""}, {0, ""}};
    for (const auto& c : textCases) EXPECT_EQ(Str(ReadTextFromBytes(Bytes(t), c.pos)), c.expected) << c.pos;
    EXPECT_EQ(Str(ReadTextFromBytes(Bytes(t))), "ab");
    EXPECT_FALSE(ReadTextFromBytes(BytesRef()).HasBlock());
}

TEST_F(BytesOps, ReadKindOutsideOneToTenIsFatalError100) {
    const int32_t fine[] = {kReadByte, 2, 9, kReadText};
    for (int32_t kind : fine) EXPECT_EQ(FatalNumberOf([&] { CheckReadKind(kind); }), -1) << kind;
    const int32_t bad[] = {0, 11, -1, INT32_MIN, INT32_MAX};
    for (int32_t kind : bad) EXPECT_EQ(FatalNumberOf([&] { CheckReadKind(kind); }), 100) << kind;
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

// ---- Release rule ----

char mutableImageBytes[16] = "in the image";

TEST_F(ReleaseRule, OnlyHeapBlocksAreFreed) {
    static const char kConstant[] = "constant";
    int64_t before = native::LiveBlockCount();
    struct Case {
        const char* what;
        const void* p;
    };
    const Case leftAlone[] = {
        {"null", nullptr},
        {"small integer", reinterpret_cast<const void*>(uintptr_t{0x1234})},
        {"just below 0x10000", reinterpret_cast<const void*>(uintptr_t{0xFFFF})},
        {"literal", "a literal text"},
        {"static constant", kConstant},
        {"writable static", mutableImageBytes},
    };
    for (const auto& c : leftAlone) {
        Release(c.p);
        EXPECT_EQ(native::LiveBlockCount(), before) << c.what;
    }
    EXPECT_STREQ(kConstant, "constant");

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

TEST_F(ReleaseRule, TextAdoptingAConstantLeavesItAlone) {
    static char kStatic[] = "static";
    int64_t before = native::LiveBlockCount();
    { Text t = Text::Adopt(kStatic); }
    EXPECT_EQ(native::LiveBlockCount(), before);
}

// A length that does not fit an int32 must end in the out-of-memory path,
// never in a wrapped size and a short block.
TEST(ReleaseDeathTest, OversizedBlocksAreOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Allocate(-1), "out of memory");
    EXPECT_DEATH(BlankText(INT32_MAX), "out of memory");
    EXPECT_DEATH(ByteSet::Make(INT32_MAX - 4), "out of memory");
    EXPECT_DEATH(TextArray::Make(INT32_MAX), "out of memory");
}

TEST(ReleaseDeathTest, FatalErrorWithoutHandlerAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    native::SetFatalErrorHandler(nullptr);
    EXPECT_DEATH(CheckReadKind(0), "program internal error number is 100");
}

// ---- Clock overrides of the stand-in ----

TEST_F(TextHostClock, OverridesAreReturnedUntilCleared) {
    native::SetTickCount(12345);
    EXPECT_EQ(TickCount(), 12345u);
    native::ClearTickCount();
    native::SetLocalClock(2013, 5, 1, 14, 5, 9);
    ClockFields f = ReadLocalClock();
    EXPECT_EQ(f.year, 2013);
    EXPECT_EQ(f.month, 5);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.hour, 14);
    EXPECT_EQ(f.minute, 5);
    EXPECT_EQ(f.second, 9);
    native::ClearLocalClock();
    ClockFields now = ReadLocalClock();
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

// ---- GBK literals ----

TEST(GbkLiterals, SourceLiteralsAreGbkBytes) {
    EXPECT_EQ(std::string("年"), std::string("\xC4\xEA")) << "tests must be built with -fexec-charset=GBK";
    EXPECT_EQ(std::string("啊"), std::string("\xB0\xA1"));
}

TEST(GbkLiterals, ConstantsMatchTheCharacters) {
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
        {gbk::kFullWidthSlash, "／"},
        {gbk::kFullWidthBackslash, "＼"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.constant, c.literal);
}

}  // namespace

namespace vesperin {
namespace {

TEST(TextCompleteLastCharacterTest, OnlyALoneTrailingLeadByteChanges) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"abc\xB6", "abc?"},               // half of a character at the end
        {"\x81", "?"},
        {"\xC4\xEA", "\xC4\xEA"},          // 年: whole
        {"\xC4\xEA\xC4", "\xC4\xEA?"},
        {"a\xC4\xEA\xB6", "a\xC4\xEA?"},
        {"\xB6\xB6\xB6", "\xB6\xB6?"},     // pairs are counted from the start
        {"\xB6\xB6", "\xB6\xB6"},
        {"ab\x80", "ab\x80"},              // 0x80 and 0xFF are no lead bytes
        {"ab\xFF", "ab\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(CompleteLastCharacter(c.text).c_str(), c.expected);
    }
}

}  // namespace
}  // namespace vesperin
