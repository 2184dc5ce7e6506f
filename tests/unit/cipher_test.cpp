// The text cipher: the exact cipher-text form, the position rule both
// programs depend on, and round trips over every byte value and salt.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "runtime/gbk.h"
#include "runtime/host_native.h"
#include "runtime/random.h"
#include "seal/cipher.h"
#include "core_fixture.h"

namespace vesperin {
namespace {

std::string Enc(const std::string& plain, const char* key, int32_t salt) {
    return Str(EncipherTextWithSalt(plain.c_str(), key, salt));
}

std::string Dec(const std::string& cipher, const char* key = kCipherKey) {
    return Str(DecipherText(cipher.c_str(), key));
}

// Bytes 1..255 once each: every value a text can hold.
std::string AllNonZeroBytes() {
    std::string s;
    for (int b = 1; b <= 255; ++b) s += static_cast<char>(b);
    return s;
}

bool IsCipherAlphabet(const std::string& s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

using CipherTickTest = PinnedTicks;

TEST(CipherSalt, IsTheHexOfTheNumberPaddedOnTheRight) {
    const struct {
        int32_t number;
        const char* salt;
    } cases[] = {
        {0, "0000"}, {5, "5000"}, {0x10, "1000"}, {0x1A, "1A00"},
        {0x123, "1230"}, {0x7FFF, "7FFF"}, {0xABCD, "ABCD"},  // four digits unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enc("", kCipherKey, c.number), c.salt) << c.number;
    }
}

// Worked by hand for salt "1A00" and the cipher key "7352816403":
//   byte 1 "H" 0x48 ^ "7" 0x37 ^ "1" 0x31 = 0x4E
//   byte 2 "e" 0x65 ^ "3" 0x33 ^ "A" 0x41 = 0x17
//   byte 3 "l" 0x6C ^ "5" 0x35 ^ "0" 0x30 = 0x69
//   byte 4 "l" 0x6C ^ "2" 0x32 ^ "1" 0x31 = 0x6F   (salt back to 1 after 3)
//   byte 10 "r" 0x72 ^ "7" 0x37 ^ "1" 0x31 = 0x74  (key back to 1 after 9)
TEST(CipherKnownAnswer, MatchesVectorsWorkedFromTheRules) {
    const struct {
        const char* plain;
        const char* key;
        int32_t salt;
        const char* cipher;
    } cases[] = {
        {"Hello, world", kCipherKey, 0x1A, "1A004E17696F162D27026F741E61"},
        {"AB", kCipherKey, 0x1A, "1A004730"},
        {gbk::kYear, kCipherKey, 0x7FFF, "7FFFC49F"},  // GBK C4 EA: two bytes, two pairs
        {"\x06", kCipherKey, 0x1A, "1A0000"},    // the byte equal to key ^ salt gives "00"
        {"Hello, world", "", 0x1A, "1A0079245C5D2E1C11365F432D54"},   // key adds nothing
        {"Hello, world", "Q", 0x1A, "1A0028245C5D2E1C11365F432D54"},  // key used once only
        {"Hello, world", "AB", 0x1A, "1A0038651D1C6F5D50771E026C15"},  // "A" on every byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enc(c.plain, c.key, c.salt), c.cipher) << c.plain << " / " << c.key;
        EXPECT_EQ(Dec(c.cipher, c.key), c.plain) << c.cipher;
    }
}

// 71 bytes run through the key and salt cycles many times over; worked out
// byte by byte from the rules for salt "5E30". Keys of every cycle kind:
// none, one character, a cycle of 1, 3, 4 and 39 positions, and the cipher
// key's 9.
TEST(CipherKnownAnswer, LongTextCoversWholeCycles) {
    const char plain[] = "The card lies in the second drawer; the code is 4711. Open it on May 1.";
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {kCipherKey,
         "5E30561E63271E637115236E1F63745D6B6D51776A13267418616C1F67221274660A67714A23761E63271E6D671423"
         "6B0526334A33325F234D0663695D6B77516C6C564B660422325F"},
        {"",
         "5E30612D56152652472113592C5646655A5B65475D20134620505A2B57152141543256477E13412D5615265C5120"
         "135C3613017202046B137A35565B655A41655C5B657E543C13046B"},
        {"Q",
         "5E30302D56152652472113592C5646655A5B65475D20134620505A2B57152141543256477E13412D5615265C5120"
         "135C3613017202046B137A35565B655A41655C5B657E543C13046B"},
        {"AB",
         "5E30206C17546713066052186D1707241B1A24061C61520761111B6A16546000157317063F52006C1754671D1061"
         "521D7752403343452A523B74171A241B00241D1A243F157D52452A"},
        {"abcd",
         "5E30004F35744431264370384E352707393A07243C42702742333B4934744322355035261C70204F3574443F3042"
         "703D54706010616509701B57353A073920073F3A071D355E706509"},
        {"abcde",
         "5E30004F357147302445723B4F322707393F04253E44722443343B4934714023375637251D77204F3571473E3244"
         "723E5577601061600A7119513739063E20073F3F041C3758726608"},
        {"a much longer key of forty characters..",
         "5E30000D3B60453A674D7C374B333445313E1C67324633204F222E5277764920265335331B61320337354B293248"
         "3330597D6617702400760315393D453C2E172822451D3C5D616508"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Enc(plain, c.key, 0x5E3), c.cipher) << c.key;
        EXPECT_EQ(Dec(c.cipher, c.key), plain) << c.key;
    }
}

TEST(Cipher, CipherTextHasFourPlusTwoNCharactersOfTheHexAlphabet) {
    std::mt19937 rng(7);
    for (int32_t n : {0, 1, 2, 3, 8, 9, 10, 27, 255, 256, 3186}) {
        std::string plain;
        for (int32_t i = 0; i < n; ++i) plain += static_cast<char>(1 + rng() % 255);
        const std::string cipher = Str(EncipherText(plain.c_str(), kCipherKey));
        EXPECT_EQ(cipher.size(), 4u + 2u * static_cast<size_t>(n));
        EXPECT_TRUE(IsCipherAlphabet(cipher)) << cipher;
    }
}

TEST(Cipher, EveryByteValueRoundTripsUnderEverySalt) {
    const std::string all = AllNonZeroBytes();
    for (int32_t salt = 0; salt <= 32767; ++salt) {
        const std::string cipher = Enc(all, kCipherKey, salt);
        ASSERT_EQ(Dec(cipher), all) << "salt " << salt;
    }
}

TEST(Cipher, RoundTripsUnderAnyKey) {
    const std::string all = AllNonZeroBytes();
    const char* keys[] = {kCipherKey, "", "Q", "AB", "密钥", "\xFF\x80\x01", "a much longer key of forty characters.."};
    const std::string texts[] = {"", "x", all, "年月日 时分秒，你好！", all + all + all};
    for (const char* key : keys) {
        for (const std::string& t : texts) {
            EXPECT_EQ(Dec(Enc(t, key, 0x1A), key), t) << "key " << key;
            EXPECT_EQ(Dec(Str(EncipherText(t.c_str(), key)), key), t) << "key " << key;
        }
    }
}

TEST(Cipher, RandomTextsRoundTrip) {
    std::mt19937 rng(20130501);
    for (int round = 0; round < 500; ++round) {
        std::string t, key;
        const uint32_t n = rng() % 400, kn = rng() % 14;
        for (uint32_t i = 0; i < n; ++i) t += static_cast<char>(1 + rng() % 255);
        for (uint32_t i = 0; i < kn; ++i) key += static_cast<char>(1 + rng() % 255);
        const int32_t salt = static_cast<int32_t>(rng() % 32768);
        ASSERT_EQ(Dec(Enc(t, key.c_str(), salt), key.c_str()), t) << round;
    }
}

TEST(Cipher, FourthSaltCharacterTakesNoPart) {
    const std::string all = AllNonZeroBytes();
    const std::string a = Enc(all, kCipherKey, 0x1234);
    const std::string b = Enc(all, kCipherKey, 0x1235);
    EXPECT_EQ(a.substr(0, 3), b.substr(0, 3));
    EXPECT_EQ(a.substr(4), b.substr(4));
    for (char c : std::string("0123456789ABCDEF")) {
        std::string changed = a;
        changed[3] = c;
        EXPECT_EQ(Dec(changed), all) << c;
    }
}

// The position returns to 1 when it reaches the key's length, so the last
// character of any key of two or more characters never takes part.
TEST(Cipher, LastKeyCharacterTakesNoPart) {
    const std::string all = AllNonZeroBytes();
    const struct {
        const char* key;
        const char* sameKey;
    } cases[] = {{"7352816403", "735281640X"}, {"AB", "AZ"}, {"xyz", "xyQ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Enc(all, c.key, 0x1A), Enc(all, c.sameKey, 0x1A)) << c.key;
    }
    // A one-character key is used for the first byte only; its character counts.
    EXPECT_NE(Enc(all, "A", 0x1A), Enc(all, "B", 0x1A));
    EXPECT_EQ(Enc(all, "A", 0x1A).substr(6), Enc(all, "", 0x1A).substr(6));
}

TEST(Cipher, TextsOfAtMostFourCharactersDecipherToNothing) {
    for (const char* cipher : {"", "1", "1A", "1A0", "1A00", "FFFF"}) {
        EXPECT_EQ(Dec(cipher), "") << cipher;
        EXPECT_EQ(BlocksHeldBy([&] { return DecipherText(cipher, kCipherKey); }), 0) << cipher;
    }
}

TEST(Cipher, ZeroResultsAreDroppedAndPositionsStillAdvance) {
    // "06" gives 0x06 ^ "7" ^ "1" = 0 and is dropped; the next pair still uses
    // key "3" and salt "A": 0x47 ^ 0x33 ^ 0x41 = 0x35 "5".
    EXPECT_EQ(Dec("1A000647"), "5");
    EXPECT_EQ(Dec("1A0006"), "");
}

TEST(Cipher, LowercaseHexDecipherLikeUppercase) {
    const std::string all = AllNonZeroBytes();
    std::string cipher = Enc(all, kCipherKey, 0x7ABC);
    for (size_t i = 4; i < cipher.size(); ++i) {
        if (cipher[i] >= 'A' && cipher[i] <= 'F') cipher[i] = static_cast<char>(cipher[i] - 'A' + 'a');
    }
    EXPECT_EQ(Dec(cipher), all);
}

TEST(Cipher, NonHexCharactersCountAsZero) {
    const struct {
        const char* pair;
        const char* same;
    } cases[] = {
        {"G7", "07"}, {"7G", "70"}, {"g7", "07"}, {"z1", "01"}, {" 1", "01"},
        {"\xFF" "1", "01"}, {"\x80\x80", "00"}, {"@@", "00"}, {"/:", "00"}, {"`a", "0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dec(std::string("1A00") + c.pair + "47"), Dec(std::string("1A00") + c.same + "47")) << c.pair;
    }
}

// Decision: a lone last character stands for no byte, instead of the byte
// key ^ salt that a pair of zeros would give ("1A00" + "00" gives 0x06).
TEST(Cipher, LoneLastCharacterAddsNothing) {
    EXPECT_EQ(Dec("1A004"), "");
    EXPECT_EQ(Dec("1A00473"), Dec("1A0047"));
    EXPECT_EQ(Dec("1A004E17696F162D27026F741E61F"), "Hello, world");
}

TEST_F(CipherTickTest, SaltComesFromTwoDrawsAfterSeedingWithTheTickCount) {
    for (uint32_t tick : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
        SeedRandom(tick);
        const int32_t r1 = RandomNumber();
        const int32_t r2 = RandomNumber();
        native::SetTickCount(tick);
        EXPECT_EQ(Str(EncipherText("secret", kCipherKey)), Enc("secret", kCipherKey, r1 ^ r2)) << tick;
    }
}

TEST_F(CipherTickTest, SameTickGivesSameSaltOtherTicksGenerallyDiffer) {
    native::SetTickCount(123456);
    const std::string first = Str(EncipherText("letter", kCipherKey));
    EXPECT_EQ(Str(EncipherText("letter", kCipherKey)), first);

    std::set<std::string> salts;
    for (uint32_t tick = 1; tick <= 32; ++tick) {
        native::SetTickCount(tick);
        salts.insert(Str(EncipherText("letter", kCipherKey)).substr(0, 4));
    }
    EXPECT_GT(salts.size(), 1u);
}

}  // namespace
}  // namespace vesperin
