// Code page 936 as Windows maps it, one character at a time. Natively this is
// iconv's CP936 (which agrees with Windows' table everywhere outside the
// private-use area, which the callers refuse anyway); the Windows build asks
// the system itself.
//
// What is a character here is the code page's own idea, asked of the
// conversion, not gbk::IsLeadByte: the stored-text scans of the core step
// over every byte from 0x80 up as the start of a pair, as the programs
// always have, while code page 936 reads 0x80 alone as the euro sign and
// 0xFF alone as no character. The scans only look for ASCII markers and
// separators; counting and converting characters must follow the code page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vesperin::cli {

// Appends the code page 936 bytes of one code point (never a surrogate, never
// 0) and returns true; false when the code page has no such character, only a
// look-alike ("best fit"), or one that does not read back as itself.
bool EncodeCp936(char32_t codePoint, std::string* out);

// The code point of one character of code page 936 (one byte, or a lead and
// a trail byte); false when the bytes name no character.
bool DecodeCp936(std::string_view character, char32_t* codePoint);

// True when the code page reads `byte` as the first of two.
bool IsCp936LeadByte(uint8_t byte);

}  // namespace vesperin::cli
