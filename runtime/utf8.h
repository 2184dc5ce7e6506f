// UTF-8, read one character at a time: the system's one decoder, for texts
// that come from outside as UTF-8 (the command line's letters, passwords
// and the names it shows; the strong seal's letters and passwords).
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

struct Utf8Character {
    bool valid;          // false: the bytes at the start are no UTF-8
    char32_t codePoint;  // the character when valid, else 0
    // The bytes it takes; for bytes that are no UTF-8, the bad run: the lead
    // byte and the continuation bytes that follow it, at least 1.
    int32_t length;
};

// The character at the start of `bytes`, of which `available` (at least 1)
// may be read. Overlong forms, surrogates, values past U+10FFFF and
// sequences cut short are no UTF-8.
Utf8Character DecodeUtf8(const uint8_t* bytes, int32_t available);

// True for well-formed UTF-8 throughout: no overlong forms, surrogates,
// values past U+10FFFF or sequences cut short.
bool IsUtf8(BytesRef text);

}  // namespace vesperin
