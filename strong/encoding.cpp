// Base64 and hex, strict in what they read: one encoding per byte string.
#include "strong/encoding.h"

namespace vesperin {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32_t ValueOf(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int32_t HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int32_t Base64Length(int32_t length, bool padded) {
    if (padded) return (length + 2) / 3 * 4;
    return length / 3 * 4 + (length % 3 == 0 ? 0 : length % 3 + 1);
}

void Base64Encode(BytesRef bytes, bool padded, char* out) {
    int32_t i = 0;
    for (; i + 3 <= bytes.n; i += 3) {
        const uint32_t v = static_cast<uint32_t>(bytes.p[i]) << 16 | static_cast<uint32_t>(bytes.p[i + 1]) << 8 |
                           bytes.p[i + 2];
        for (int k = 0; k < 4; ++k) *out++ = kAlphabet[(v >> (18 - 6 * k)) & 63];
    }
    const int32_t rest = bytes.n - i;  // [0, 2]
    if (rest == 0) return;
    uint32_t v = static_cast<uint32_t>(bytes.p[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(bytes.p[i + 1]) << 8;
    for (int k = 0; k <= rest; ++k) *out++ = kAlphabet[(v >> (18 - 6 * k)) & 63];
    if (padded) {
        for (int k = rest; k < 3; ++k) *out++ = '=';
    }
}

int32_t Base64Decode(BytesRef text, bool padded, uint8_t* out) {
    int32_t n = text.n;
    if (padded) {
        if (n % 4 != 0) return -1;
        int32_t pads = 0;
        while (pads < 2 && n > 0 && text.p[n - 1] == '=') {
            --n;
            ++pads;
        }
    }
    if (n % 4 == 1) return -1;  // no byte count encodes to this length
    int32_t written = 0;
    uint32_t acc = 0;
    int32_t bits = 0;  // [0, 12]
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = ValueOf(text.p[i]);
        if (v < 0) return -1;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<uint8_t>(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    if (acc != 0) return -1;  // unused bits must be zero
    return written;
}

bool HexDecode(BytesRef text, uint8_t* out, int32_t length) {
    if (text.n != 2 * length) return false;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t hi = HexValue(text.p[2 * i]);
        const int32_t lo = HexValue(text.p[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

void HexEncode(const uint8_t* bytes, int32_t length, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
}

bool ReadDecimal(BytesRef text, uint64_t* value) {
    if (text.n < 1 || text.n > 20 || (text.p[0] == '0' && text.n > 1)) return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < text.n; ++i) {
        const uint8_t c = text.p[i];
        if (c < '0' || c > '9') return false;
        const uint64_t digit = c - '0';
        // v * 10 + digit fits: the bounds are constants, so no 64-bit
        // division (a library routine on i386) is needed.
        if (v > UINT64_MAX / 10 || (v == UINT64_MAX / 10 && digit > UINT64_MAX % 10)) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

int32_t WriteDecimal(uint64_t value, char* out) {
    // Each digit by subtracting its power of ten, at most nine times: no
    // 64-bit division (a library routine on i386).
    uint64_t powers[20];
    powers[0] = 1;
    for (int32_t i = 1; i < 20; ++i) powers[i] = powers[i - 1] * 10;  // up to 10^19, which fits
    int32_t n = 0;
    for (int32_t place = 19; place >= 0; --place) {
        char digit = '0';
        while (value >= powers[place]) {
            value -= powers[place];
            ++digit;
        }
        if (digit != '0' || n > 0 || place == 0) out[n++] = digit;
    }
    return n;
}

}  // namespace vesperin
