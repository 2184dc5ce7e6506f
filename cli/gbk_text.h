// Turning the user's text into the GBK bytes the programs hold, and GBK back
// into UTF-8 for showing. A text GBK cannot hold is refused with the place
// and the character, never changed into something else.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vesperin::cli {

enum class TextEncoding { kUtf8, kGbk };

struct TextProblem {
    enum Kind {
        kNone,
        kInvalidUtf8,    // bytes that are no UTF-8
        kInvalidGbk,     // bytes that are no code page 936 character
        kNotInGbk,       // a character code page 936 cannot hold
        kPrivateUse,     // a private-use character: its look depends on the computer
        kZero,           // U+0000: the programs' texts end at a zero byte
    };
    Kind kind = kNone;
    int64_t line = 0;    // 1-based, lines end at LF
    int64_t column = 0;  // 1-based, in characters
    char32_t codePoint = 0;  // the character, for kNotInGbk, kPrivateUse, kZero
    std::string bytes;       // the offending bytes, for kInvalidUtf8 and kInvalidGbk
};

struct ConvertOptions {
    // A lone LF becomes CR LF: the viewer's edit box breaks lines only at CR LF.
    bool crlfLines = true;
};

// The GBK bytes of `input`. UTF-8 input loses a leading byte order mark and
// is converted; GBK input is taken as it is after checking it. False (and
// nothing in `out`) with the first problem found.
bool ToGbk(std::string_view input, TextEncoding encoding, const ConvertOptions& options, std::string* out,
           TextProblem* problem);

// Checks text that is kept as the UTF-8 it is (a strong seal's letter):
// false with the first bytes that are no UTF-8, or the first U+0000.
bool CheckUtf8(std::string_view input, TextProblem* problem);

// "line 3, column 7: U+1F600 😀 cannot be written in GBK (code page 936)"; with
// showCharacter false (a password) neither the character nor its number
// appears, only the place and what is wrong. suggestGbk adds, to bytes that
// are no UTF-8, that --encoding gbk takes a GBK file.
std::string DescribeProblem(const TextProblem& problem, bool showCharacter, bool suggestGbk = true);

// GBK bytes as UTF-8 for showing; bytes that are no character become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 encoding of one code point.
void AppendUtf8(char32_t codePoint, std::string* out);

// Characters of a GBK text as code page 936 counts them: a lead byte takes
// the byte after it.
int64_t GbkCharacterCount(std::string_view gbk);

}  // namespace vesperin::cli
