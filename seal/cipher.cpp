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

// Value of a hex digit: "0"-"9" 0..9, "A"-"F" and "a"-"f" 10..15, every
// other byte 0. Without branches: a cipher text's digits and letters come
// at random, and a branch on each character was mispredicted so often that
// deciphering a long letter cost four times as much per byte as a short one.
inline uint8_t HexValue(char c) {
    const uint8_t b = static_cast<uint8_t>(c);
    const uint8_t digit = static_cast<uint8_t>(b - '0');
    const uint8_t letter = static_cast<uint8_t>((b | 0x20) - 'a');  // upper and lower case alike
    const uint8_t isDigit = static_cast<uint8_t>(-static_cast<int>(digit < 10));
    const uint8_t isLetter = static_cast<uint8_t>(-static_cast<int>(letter < 6));
    return static_cast<uint8_t>((digit & isDigit) | ((letter + 10) & isLetter));
}

// A block for `size` bytes; a size beyond int32 goes to Allocate as -1, the
// frame's out-of-memory way out, so a wrapped size never yields a short block.
void* AllocateBlock(int64_t size) {
    return Allocate(size > INT32_MAX ? -1 : static_cast<int32_t>(size));
}

// The mask of a byte is key character ^ salt character, chosen by the
// position walk: both positions start at 1, advance after every byte, and go
// back to 1 when the new position EQUALS the length. A key of 0 or 1
// characters therefore never wraps and gives 0 once past its end.
//
// The masks depend on the byte's index only, and from the second byte on
// they repeat: the key cycles every length - 1 bytes (every byte, giving 0,
// for a shorter key), the salt every 3, so together every lcm(cycle, 3).
// The exact walk runs once over the first byte and one period (9 bytes for
// the cipher key); the loops then only look masks up, which keeps them at a
// small multiple of a plain hex conversion.
class MaskWalk {
public:
    MaskWalk(TextRef key, const char* salt, int32_t byteCount) {
        const int32_t keyLength = TextLength(key);
        const int32_t keyCycle = keyLength >= 2 ? keyLength - 1 : 1;
        // The period is keyCycle or 3 * keyCycle, used only up to byteCount
        // (compared without forming 3 * keyCycle, which may not fit).
        const bool tripled = keyCycle % 3 != 0;
        const int32_t limit = tripled ? byteCount / 3 : byteCount;
        length_ = keyCycle < limit ? (tripled ? 3 * keyCycle : keyCycle) : byteCount;  // [0, n]
        period_ = static_cast<uint8_t*>(Allocate(length_ + 1));

        const uint8_t* k = reinterpret_cast<const uint8_t*>(key.s);
        const uint8_t* s = reinterpret_cast<const uint8_t*>(salt);
        int64_t keyPos = 1;   // [1, max(keyLength - 1, length_ + 2)]
        int32_t saltPos = 1;  // [1, 3]
        for (int32_t i = 0; i <= length_; ++i) {
            const uint8_t keyCode = keyPos <= keyLength ? k[keyPos - 1] : 0;
            const uint8_t mask = static_cast<uint8_t>(keyCode ^ s[saltPos - 1]);
            if (i == 0) first_ = mask; else period_[i - 1] = mask;
            if (++keyPos == keyLength) keyPos = 1;
            if (++saltPos == kSaltLength) saltPos = 1;
        }
    }
    MaskWalk(const MaskWalk&) = delete;
    MaskWalk& operator=(const MaskWalk&) = delete;
    ~MaskWalk() { Release(period_); }

    // Calls mix(i, mask) for the bytes i = 0 .. byteCount - 1 in order.
    template <typename Mix>
    void ForEach(int32_t byteCount, Mix mix) const {
        if (byteCount <= 0) return;
        mix(0, first_);
        for (int32_t i = 1; i < byteCount;) {
            const int32_t run = byteCount - i < length_ ? byteCount - i : length_;  // [1, length_]
            for (int32_t j = 0; j < run; ++j) mix(i + j, period_[j]);
            i += run;
        }
    }

private:
    uint8_t first_ = 0;
    uint8_t* period_ = nullptr;  // masks of bytes 2 .. length_ + 1
    int32_t length_ = 0;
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
    return EncipherTextWithSalt(plain, key, r1 ^ r2);  // [0, 32767]
}

Text EncipherTextWithSalt(TextRef plain, TextRef key, int32_t saltNumber) {
    const int32_t n = TextLength(plain);
    char* out = static_cast<char*>(AllocateBlock(kSaltLength + 2 * int64_t{n} + 1));  // zero-filled
    WriteSalt(out, saltNumber);

    const uint8_t* in = reinterpret_cast<const uint8_t*>(plain.s);
    char* w = out + kSaltLength;
    MaskWalk(key, out, n).ForEach(n, [in, w](int32_t i, uint8_t mask) {
        const uint8_t x = static_cast<uint8_t>(in[i] ^ mask);
        w[2 * i] = kHexDigits[x >> 4];
        w[2 * i + 1] = kHexDigits[x & 0xF];
    });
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
    if (pairs == 0) return Text();

    char* out = static_cast<char*>(Allocate(pairs + 1));  // zero-filled: terminated
    char* w = out;
    MaskWalk(key, cipher.s, pairs).ForEach(pairs, [rest, &w](int32_t i, uint8_t mask) {
        const uint8_t c = static_cast<uint8_t>(HexValue(rest[2 * i]) << 4 | HexValue(rest[2 * i + 1]));
        const uint8_t x = static_cast<uint8_t>(c ^ mask);
        *w = static_cast<char>(x);
        w += x != 0;  // a zero byte is dropped: a text holds none
    });
    if (w == out) {
        Release(out);
        return Text();
    }
    return Text::Adopt(out);
}

}  // namespace vesperin
