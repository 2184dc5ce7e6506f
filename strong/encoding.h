// The encodings of the strong seal's texts: base64 as the age format uses it
// (standard alphabet; unpadded and canonical in headers, padded in armor),
// lower-case hex as drand writes it, and canonical decimals (age's and the
// tail's numbers, drand's rounds).
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

// The characters base64 takes for `length` bytes: unpadded, or padded to a
// multiple of four.
int32_t Base64Length(int32_t length, bool padded);

// Writes the encoding of `bytes` to `out` (Base64Length bytes, no terminator).
void Base64Encode(BytesRef bytes, bool padded, char* out);

// Decodes `text` strictly into `out` (room for text.n * 3 / 4 bytes); the
// decoded length, or -1 when the text is not the canonical encoding of any
// bytes: a character outside the alphabet, padding where the form has none
// (or its absence where it must be), a length no encoding has, or unused
// bits that are not zero.
int32_t Base64Decode(BytesRef text, bool padded, uint8_t* out);

// `length` bytes from 2 * length lower-case hex digits; false for anything
// else (upper case included, as drand never writes it).
bool HexDecode(BytesRef text, uint8_t* out, int32_t length);
void HexEncode(const uint8_t* bytes, int32_t length, char* out);  // 2 * length characters

// A canonical decimal uint64 (no sign, no leading zero); false otherwise.
bool ReadDecimal(BytesRef text, uint64_t* value);
// The decimal digits of `value` into `out` (up to 20), their count returned.
int32_t WriteDecimal(uint64_t value, char* out);

}  // namespace vesperin
