// Code page 936 as Windows maps it, one character at a time. Natively this is
// iconv's CP936 (which agrees with Windows' table everywhere outside the
// private-use area, which the callers refuse anyway); the Windows build asks
// the system itself.
#pragma once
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

}  // namespace vesperin::cli
