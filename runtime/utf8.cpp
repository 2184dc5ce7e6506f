// The UTF-8 decoder (RFC 3629): the shortest form only, no surrogates,
// nothing past U+10FFFF.
#include "runtime/utf8.h"

namespace vesperin {

Utf8Character DecodeUtf8(const uint8_t* bytes, int32_t available) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) return {true, lead, 1};
    int32_t need;        // continuation bytes, [1, 3]
    char32_t value;      // the bits read so far
    char32_t smallest;   // the least value of this length: below it, an overlong form
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, value = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, value = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, value = lead & 0x07u, smallest = 0x10000;
    } else {
        return {false, 0, 1};  // a continuation byte, C0, C1 or F5..FF
    }
    int32_t k = 1;  // [1, need + 1]
    for (; k <= need; ++k) {
        if (k >= available || (bytes[k] & 0xC0) != 0x80) return {false, 0, k};
        value = (value << 6) | (bytes[k] & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {false, 0, k};
    return {true, value, k};
}

bool IsUtf8(BytesRef text) {
    for (int32_t i = 0; i < text.n;) {
        const Utf8Character c = DecodeUtf8(text.p + i, text.n - i);
        if (!c.valid) return false;
        i += c.length;
    }
    return true;
}

}  // namespace vesperin
