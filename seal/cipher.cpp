// The text cipher. Every byte is mixed with one key character and one salt
// character and written as two upper-case hex digits after the 4-character
// salt. The positions of key and salt return to 1 when the incremented
// position EQUALS the length, so the last key character and the last salt
// character never take part; stored files depend on exactly that.
#include "seal/cipher.h"

#include <climits>
#include <cstdint>

#include "runtime/random.h"

namespace vesperin {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int32_t kSaltLength = 4;

// Value of a hex digit by byte code: "0"-"9" 0..9, "A"-"F" and "a"-"f"
// 10..15, every other code 0. The historical table stops at "f" (0x66);
// every code above it is 0 as well, so 256 entries give the same values
// without a range check.
struct HexValueTable {
    uint8_t value[256];
    constexpr HexValueTable() : value() {
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<uint8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<uint8_t>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<uint8_t>(c - 'a' + 10);
    }
};
constexpr HexValueTable kHexValue;

inline uint8_t HexValue(char c) { return kHexValue.value[static_cast<uint8_t>(c)]; }

// A block for `size` bytes; a size beyond int32 goes to Allocate as -1, the
// frame's out-of-memory way out, so a wrapped size never yields a short block.
void* AllocateBlock(int64_t size) {
    return Allocate(size > INT32_MAX ? -1 : static_cast<int32_t>(size));
}

// The position walk shared by both directions: 1-based, advanced after each
// byte, back to 1 when the new position equals the length. A key of 0 or 1
// characters therefore never wraps and contributes 0 after its end.
struct Positions {
    const uint8_t* key;
    const uint8_t* salt;
    int64_t keyLength;
    int64_t keyPos = 1;   // [1, max(keyLength, n + 1)]
    int32_t saltPos = 1;  // [1, 3] for the 4-character salt

    Positions(const char* k, int64_t kn, const char* s)
        : key(reinterpret_cast<const uint8_t*>(k)), salt(reinterpret_cast<const uint8_t*>(s)),
          keyLength(kn) {}

    // k XOR s for the current byte, then advance.
    uint8_t Next() {
        const uint8_t k = keyPos <= keyLength ? key[keyPos - 1] : 0;
        const uint8_t s = salt[saltPos - 1];
        if (++keyPos == keyLength) keyPos = 1;
        if (++saltPos == kSaltLength) saltPos = 1;
        return static_cast<uint8_t>(k ^ s);
    }
};

// Salt text of a number: its upper-case hex digits without leading zeros,
// the first four of them, padded on the right with "0".
void WriteSalt(char* out, int32_t saltNumber) {
    uint32_t v = static_cast<uint32_t>(saltNumber);
    char digits[8];
    int32_t count = 0;  // [1, 8]
    do {
        digits[count++] = kHexDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    for (int32_t i = 0; i < kSaltLength; ++i) {
        out[i] = i < count ? digits[count - 1 - i] : '0';
    }
}

}  // namespace

Text EncipherText(TextRef plain, TextRef key) {
    SeedRandom();  // from the tick count, on every call
    const int32_t r1 = RandomNumber();
    const int32_t r2 = RandomNumber();
    return EncipherTextWithSalt(plain, key, BitXor(r1, r2));  // [0, 32767]
}

Text EncipherTextWithSalt(TextRef plain, TextRef key, int32_t saltNumber) {
    const int32_t n = TextLength(plain);
    char* out = static_cast<char*>(AllocateBlock(kSaltLength + 2 * int64_t{n} + 1));  // zero-filled
    WriteSalt(out, saltNumber);

    Positions pos(key.s, TextLength(key), out);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(plain.s);
    char* w = out + kSaltLength;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t x = static_cast<uint8_t>(in[i] ^ pos.Next());
        w[0] = kHexDigits[x >> 4];
        w[1] = kHexDigits[x & 0xF];
        w += 2;
    }
    return Text::Adopt(out);
}

Text DecipherText(TextRef cipher, TextRef key) {
    const int32_t length = TextLength(cipher);
    if (length <= kSaltLength) return Text();
    const char* rest = cipher.s + kSaltLength;
    const int32_t restLength = length - kSaltLength;
    // A lone last character of an odd rest stands for no byte: one character
    // makes no hex pair (HexTextToBytes of it is empty), and a byte made from
    // key and salt alone would be invented, not deciphered.
    const int32_t pairs = restLength / 2;

    char* out = static_cast<char*>(Allocate(pairs + 1));  // zero-filled: terminated
    Positions pos(key.s, TextLength(key), cipher.s);
    char* w = out;
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t c = static_cast<uint8_t>(HexValue(rest[2 * i]) << 4 | HexValue(rest[2 * i + 1]));
        const uint8_t x = static_cast<uint8_t>(c ^ pos.Next());
        *w = static_cast<char>(x);
        w += x != 0;  // a zero byte is dropped: a text holds none
    }
    if (w == out) {
        Release(out);
        return Text();
    }
    return Text::Adopt(out);
}

ByteSet HexTextToBytes(TextRef hex) {
    const int32_t n = TextLength(hex);
    // One character gives n / 2 = 0 bytes: the empty byte set. A last
    // character without a partner is ignored the same way for longer texts.
    ByteSet result = ByteSet::Make(n / 2);
    uint8_t* w = result.MutableData();
    for (int32_t j = 0; j < n / 2; ++j) {
        w[j] = static_cast<uint8_t>(HexValue(hex.s[2 * j]) << 4 | HexValue(hex.s[2 * j + 1]));
    }
    return result;
}

}  // namespace vesperin
