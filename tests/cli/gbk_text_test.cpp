// The letter's text: UTF-8 to code page 936 as Windows maps it, and every
// refusal with its place.
#include <gtest/gtest.h>

#include "cli/codepage.h"
#include "cli/gbk_text.h"
#include "cli/sha256.h"

namespace vesperin::cli {
namespace {

std::string Converted(const std::string& utf8, bool crlf = true) {
    std::string out;
    TextProblem problem;
    ConvertOptions options;
    options.crlfLines = crlf;
    EXPECT_TRUE(ToGbk(utf8, TextEncoding::kUtf8, options, &out, &problem)) << DescribeProblem(problem, true);
    return out;
}

TextProblem ProblemOf(const std::string& input, TextEncoding encoding = TextEncoding::kUtf8) {
    std::string out = "untouched";
    TextProblem problem;
    EXPECT_FALSE(ToGbk(input, encoding, ConvertOptions(), &out, &problem));
    EXPECT_EQ(out, "untouched") << "nothing converted on a refusal";
    return problem;
}

TEST(GbkText, CodePage936AsWindowsMapsIt) {
    // Where GBK tables disagree, code page 936 decides: the euro at 0x80, the
    // middle dot at A1A4 (not the katakana dot), the em dash at A1AA and the
    // horizontal bar at A844, the full-width forms where Windows puts them.
    const struct {
        const char* utf8;
        const char* gbk;
    } cases[] = {
        {"€", "\x80"},
        {"·", "\xA1\xA4"},
        {"—", "\xA1\xAA"},
        {"―", "\xA8\x44"},
        {"～", "\xA1\xAB"},
        {"…", "\xA1\xAD"},
        {"￥", "\xA3\xA4"},
        {"＄", "\xA1\xE7"},
        {"￠", "\xA1\xE9"},
        {"‐", "\xA9\x5C"},
        {"〡", "\xA9\x40"},
        {"亲爱的", "\xC7\xD7\xB0\xAE\xB5\xC4"},
        {"年月日时分秒", "\xC4\xEA\xD4\xC2\xC8\xD5\xCA\xB1\xB7\xD6\xC3\xEB"},
        {"嗀", "\x86\xD8"},  // beyond GB2312: GBK's own rows
        {"ASCII ~!@#$%^&*()\t", "ASCII ~!@#$%^&*()\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Converted(c.utf8), c.gbk);
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    }
}

TEST(GbkText, WholeTableIsWindowsTableOutsidePrivateUse) {
    // Every basic-plane character the native converter accepts, as
    // "XXXX BYTES" lines: the digest is that of Windows' code page 936 table
    // (WideCharToMultiByte with WC_NO_BEST_FIT_CHARS, as dumped under Wine)
    // without the private-use area, which both builds refuse. A different
    // iconv would show here; tests/e2e/test_cli.py checks the other side.
    std::string table;
    char line[32];
    for (char32_t c = 1; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF)) continue;
        std::string bytes;
        if (!EncodeCp936(c, &bytes)) continue;
        int n = std::snprintf(line, sizeof line, "%04X ", static_cast<unsigned>(c));
        for (unsigned char b : bytes) n += std::snprintf(line + n, sizeof line - n, "%02X", b);
        table.append(line, static_cast<size_t>(n)).push_back('\n');
        char32_t back = 0;
        ASSERT_TRUE(DecodeCp936(bytes, &back));
        ASSERT_EQ(back, c);
    }
    EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(table.data()), table.size()),
              "c146a3798b8f69cb484369b3b998bdb37a5dcbd989624f8e4a0f6728c17537c6");
}

TEST(GbkText, LinesAndByteOrderMark) {
    EXPECT_EQ(Converted("\xEF\xBB\xBF" "a"), "a");
    EXPECT_EQ(Converted("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(Converted("a\r\nb"), "a\r\nb");
    EXPECT_EQ(Converted("a\r\r\nb"), "a\r\r\nb");
    EXPECT_EQ(Converted("\n\n"), "\r\n\r\n");
    EXPECT_EQ(Converted("a\nb", false), "a\nb");
    // Only a leading mark is one; elsewhere U+FEFF is a character GBK lacks.
    EXPECT_EQ(ProblemOf("a\xEF\xBB\xBF").codePoint, U'\uFEFF');
}

TEST(GbkText, RefusalsGivePlaceAndCharacter) {
    const struct {
        const char* name;
        std::string input;
        TextProblem::Kind kind;
        int64_t line, column;
        char32_t codePoint;
        const char* says;
    } cases[] = {
        {"emoji", "信\n好😀", TextProblem::kNotInGbk, 2, 2, 0x1F600, "line 2, column 2: U+1F600 😀 cannot be written in GBK"},
        {"Korean", "안", TextProblem::kNotInGbk, 1, 1, 0xC548, "line 1, column 1: U+C548 안 cannot"},
        {"a best fit only", "À", TextProblem::kNotInGbk, 1, 1, 0xC0, "U+00C0 À cannot"},
        {"after a byte order mark", "\xEF\xBB\xBF" "ab\xE2\x82", TextProblem::kInvalidUtf8, 1, 3, 0, "line 1, column 3: bytes that are not UTF-8 (E2 82)"},
        {"lone continuation", "ab\x80", TextProblem::kInvalidUtf8, 1, 3, 0, "(80)"},
        {"overlong slash", "\xC0\xAF", TextProblem::kInvalidUtf8, 1, 1, 0, "(C0)"},
        {"overlong three bytes", "\xE0\x80\xAF", TextProblem::kInvalidUtf8, 1, 1, 0, "(E0 80 AF)"},
        {"surrogate", "\xED\xA0\x80", TextProblem::kInvalidUtf8, 1, 1, 0, "(ED A0 80)"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", TextProblem::kInvalidUtf8, 1, 1, 0, "not UTF-8"},
        {"GBK given as UTF-8", "ok\n\xC4\xEA", TextProblem::kInvalidUtf8, 2, 1, 0, "give --encoding gbk"},
        {"zero", std::string("a\r\nb\0c", 6), TextProblem::kZero, 2, 2, 0, "line 2, column 2: a zero character"},
        {"private use", "\xEE\x80\x80", TextProblem::kPrivateUse, 1, 1, 0xE000, "U+E000 (private use) is a private-use character"},
        {"CR counts as a character", "a\r😀", TextProblem::kNotInGbk, 1, 3, 0x1F600, "column 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextProblem p = ProblemOf(c.input);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.column, c.column);
        if (c.codePoint) {
            EXPECT_EQ(p.codePoint, c.codePoint);
        }
        const std::string text = DescribeProblem(p, true);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(GbkText, StrongLettersAreCheckedAsTheUtf8TheyStay) {
    const struct {
        const char* name;
        std::string input;
        TextProblem::Kind kind;  // kNone: accepted
        int64_t line, column;
        const char* says;
    } cases[] = {
        {"an emoji and Korean", "信\n好😀 안녕", TextProblem::kNone, 0, 0, ""},
        {"private use is the letter's own", "\xEE\x80\x80", TextProblem::kNone, 0, 0, ""},
        {"empty", "", TextProblem::kNone, 0, 0, ""},
        {"GBK bytes", "ok\n\xC4\xEA", TextProblem::kInvalidUtf8, 2, 1, "line 2, column 1: bytes that are not UTF-8 (C4)"},
        {"cut short at the end", "ab\xE4\xBF", TextProblem::kInvalidUtf8, 1, 3, "(E4 BF)"},
        {"a surrogate", "\xED\xA0\x80", TextProblem::kInvalidUtf8, 1, 1, "not UTF-8"},
        {"a zero", std::string("a\nb\0c", 5), TextProblem::kZero, 2, 2, "line 2, column 2: a zero character"},
        {"a byte order mark takes no column", "\xEF\xBB\xBF" "a\xFF", TextProblem::kInvalidUtf8, 1, 2, "column 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextProblem p;
        EXPECT_EQ(CheckUtf8(c.input, &p), c.kind == TextProblem::kNone);
        if (c.kind == TextProblem::kNone) continue;
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.column, c.column);
        const std::string text = DescribeProblem(p, true, false);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("--encoding"), std::string::npos) << text;
    }
}

TEST(GbkText, PasswordProblemsHideTheCharacter) {
    for (const std::string& secret :
         {std::string("pw😀"), std::string("pw\xC0\xAF"), std::string("pw\0", 3), std::string("pw\xEE\x80\x80")}) {
        const std::string text = DescribeProblem(ProblemOf(secret), false);
        EXPECT_NE(text.find("character 3: "), std::string::npos) << text;
        EXPECT_EQ(text.find("U+1F600"), std::string::npos) << text;
        EXPECT_EQ(text.find("U+E000"), std::string::npos) << text;
        EXPECT_EQ(text.find("😀"), std::string::npos) << text;
        EXPECT_EQ(text.find("C0"), std::string::npos) << text;
        EXPECT_EQ(text.find("pw"), std::string::npos) << text;
    }
}

TEST(GbkText, GbkInputTakenAsItIs) {
    std::string out;
    TextProblem problem;
    const std::string letter = "\xC7\xD7\xB0\xAE\xB5\xC4\n\x80\xA1\xA4";
    ASSERT_TRUE(ToGbk(letter, TextEncoding::kGbk, ConvertOptions(), &out, &problem));
    EXPECT_EQ(out, letter) << "no line break added, nothing changed";

    const struct {
        const char* name;
        std::string input;
        TextProblem::Kind kind;
        int64_t column;
    } cases[] = {
        {"lone lead byte at the end", "ab\xC7", TextProblem::kInvalidGbk, 3},
        {"lead byte before a non-trail byte", "\xC7\x20", TextProblem::kInvalidGbk, 1},
        {"0xFF", "a\xFF", TextProblem::kPrivateUse, 2},  // Windows' U+F8F5
        {"user-defined area", "\xAA\xA1", TextProblem::kPrivateUse, 1},
        {"zero", std::string("\xC7\xD7\0", 3), TextProblem::kZero, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextProblem p = ProblemOf(c.input, TextEncoding::kGbk);
        if (p.kind == TextProblem::kInvalidGbk && c.kind == TextProblem::kPrivateUse) {
            // iconv has no mapping for these at all: refused all the same.
            EXPECT_EQ(p.column, c.column);
            continue;
        }
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.column, c.column);
    }
}

TEST(GbkText, ShowingGbk) {
    EXPECT_EQ(GbkToUtf8("2013\xC4\xEA" "5\xD4\xC2"), "2013年5月");
    EXPECT_EQ(GbkToUtf8("a\xC7"), "a\xEF\xBF\xBD") << "a lone lead byte is U+FFFD";
    EXPECT_EQ(GbkToUtf8("\xC7 x"), "\xEF\xBF\xBD x") << "the byte after a bad lead stays";
    EXPECT_EQ(GbkCharacterCount("\xC7\xD7" "ab\xC7"), 4);
    EXPECT_EQ(GbkCharacterCount(""), 0);
}

}  // namespace
}  // namespace vesperin::cli
