// The text cipher on arbitrary input: deciphering any text agrees with the
// rules written out plainly below, the documented indifferences hold (case
// of the hex digits, the unused 4th salt character), and every text, with
// its zero bytes left out, enciphers to the documented form and back.
//
// Input: the whole input, up to its first zero byte, is the cipher text;
// the whole input with its zero bytes left out is the plain text. The first
// two bytes pick a salt number and the last eleven a key, besides the
// programs' fixed key.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "runtime/host_native.h"
#include "seal/cipher.h"

namespace vesperin::fuzz {
namespace {

int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The positions of key and salt return to 1 when the advanced position
// equals the length, so the key's last character and the 4th salt character
// never take part; a position beyond the key reads 0.
struct Walk {
    const std::string& key;
    const std::string& salt;
    size_t keyPos = 1, saltPos = 1;
    unsigned char Next() {
        const unsigned char k = keyPos <= key.size() ? static_cast<unsigned char>(key[keyPos - 1]) : 0;
        const unsigned char s = static_cast<unsigned char>(salt[saltPos - 1]);
        if (++keyPos == key.size()) keyPos = 1;
        if (++saltPos == salt.size()) saltPos = 1;
        return static_cast<unsigned char>(k ^ s);
    }
};

// One byte per hex pair after the 4-character salt; a lone last character
// gives none, and a zero result byte is left out.
std::string PlainDecipher(const std::string& cipher, const std::string& key) {
    if (cipher.size() <= 4) return std::string();
    const std::string salt = cipher.substr(0, 4);
    Walk walk{key, salt};
    std::string out;
    for (size_t i = 4; i + 1 < cipher.size(); i += 2) {
        const int c = HexDigitValue(cipher[i]) << 4 | HexDigitValue(cipher[i + 1]);
        const unsigned char x = static_cast<unsigned char>(c ^ walk.Next());
        if (x != 0) out += static_cast<char>(x);
    }
    return out;
}

// The salt text of a number: upper-case hex without leading zeros, the first
// four digits, padded on the right with "0".
std::string SaltOf(int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(number));
    return (std::string(digits) + "0000").substr(0, 4);
}

void CheckDecipher(const std::string& cipher, const std::string& key) {
    const int64_t before = native::LiveBlockCount();
    const Text plain = DecipherText(cipher.c_str(), key.c_str());
    FUZZ_CHECK(Str(plain) == PlainDecipher(cipher, key));
    // An empty result has no block, like every empty text.
    FUZZ_CHECK(native::LiveBlockCount() - before == (plain.IsEmpty() ? 0 : 1));
}

void CheckRoundTrip(const std::string& plain, const std::string& key, int32_t saltNumber) {
    const Text cipher = EncipherTextWithSalt(plain.c_str(), key.c_str(), saltNumber);
    const std::string c = Str(cipher);
    FUZZ_CHECK(c.size() == 4 + 2 * plain.size());
    FUZZ_CHECK(c.substr(0, 4) == SaltOf(saltNumber));
    FUZZ_CHECK(c.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    FUZZ_CHECK(Str(DecipherText(cipher, key.c_str())) == plain);
}

void CheckInput(const uint8_t* data, size_t size) {
    const std::string input = InputBytes(data, size);
    const std::string cipher = input.c_str();  // up to the first zero byte
    const std::string fixedKey = kCipherKey;
    const std::string inputKey = WithoutZeros(size > 11 ? input.substr(size - 11) : input);

    for (const std::string& key : {fixedKey, inputKey, std::string(), std::string("7")}) {
        CheckDecipher(cipher, key);
    }

    // The case of the hex digits after the salt does not matter, nor does
    // the 4th salt character.
    const Text plain = DecipherText(cipher.c_str(), kCipherKey);
    if (cipher.size() > 4) {
        std::string lower = cipher;
        for (size_t i = 4; i < lower.size(); ++i) {
            if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
        }
        FUZZ_CHECK(Str(DecipherText(lower.c_str(), kCipherKey)) == Str(plain));
        std::string otherSalt = cipher;
        otherSalt[3] = otherSalt[3] == 'F' ? '0' : 'F';
        FUZZ_CHECK(Str(DecipherText(otherSalt.c_str(), kCipherKey)) == Str(plain));
    }

    const std::string text = WithoutZeros(input);
    const int32_t saltNumber = size >= 2 ? (data[0] | data[1] << 8) & 0x7FFF : 0;
    for (const std::string& key : {fixedKey, inputKey, std::string()}) {
        CheckRoundTrip(text, key, saltNumber);
    }
    CheckRoundTrip(text, fixedKey, 0x7FFF);
    // The drawn salt: whatever the tick count, the text comes back.
    native::SetTickCount(static_cast<uint32_t>(size * 2654435761u));
    FUZZ_CHECK(Str(DecipherText(EncipherText(text.c_str(), kCipherKey), kCipherKey)) == text);
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
