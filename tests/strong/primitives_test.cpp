// The strong seal's primitives against their published vectors: SHA-256
// (FIPS 180-2 examples), HMAC (RFC 4231), HKDF (RFC 5869), ChaCha20 and
// Poly1305 and their AEAD (RFC 8439), PBKDF2, Salsa20/8 and scrypt
// (RFC 7914), and the strict base64, hex and decimals of the formats.
#include <cstring>
#include <string>
#include <vector>

#include "strong/chacha20poly1305.h"
#include "strong/encoding.h"
#include "strong/hmac.h"
#include "strong/scrypt.h"
#include "strong/sha256_blst.h"
#include "primitive_steps.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Sha256, MatchesTheStandardsExamples) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Repeat("a", 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56 and 64 bytes: where the length no longer fits the last block
        {Repeat("a", 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {Repeat("a", 56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {Repeat("a", 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) {
        uint8_t digest[32];
        Sha256(vesperin::Bytes(c.message), digest);
        EXPECT_EQ(ToHex(digest, 32), c.digest) << c.message.size() << " bytes";
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string message = Repeat("0123456789", 30);
    uint8_t whole[32];
    Sha256(vesperin::Bytes(message), whole);
    for (size_t cut : {0u, 1u, 55u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256State state;
        vesperin_sha256_init(&state);
        vesperin_sha256_update(&state, message.data(), cut);
        vesperin_sha256_update(&state, message.data() + cut, message.size() - cut);
        uint8_t digest[32];
        vesperin_sha256_final(digest, &state);
        EXPECT_EQ(ToHex(digest, 32), ToHex(whole, 32)) << cut;
    }
}

TEST(HmacSha256, MatchesRfc4231) {
    const struct {
        std::string key, data;
        const char* mac;
    } cases[] = {
        {StrOf(FromHex(Repeat("0b", 20))), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {StrOf(FromHex(Repeat("aa", 20))), StrOf(FromHex(Repeat("dd", 50))),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {StrOf(FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819")), StrOf(FromHex(Repeat("cd", 50))),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        // a key longer than the block is hashed first
        {StrOf(FromHex(Repeat("aa", 131))), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {StrOf(FromHex(Repeat("aa", 131))),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        uint8_t mac[32];
        HmacSha256Of(vesperin::Bytes(c.key), vesperin::Bytes(c.data), mac);
        EXPECT_EQ(ToHex(mac, 32), c.mac) << c.data;
    }
}

TEST(Hkdf, MatchesRfc5869) {
    const struct {
        const char *ikm, *salt, *info;
        int length;
        const char* okm;
    } cases[] = {
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30313233"
         "3435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
         "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f90919293"
         "9495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
         "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3"
         "e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
         82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        // no salt and no info: the salt is 32 zero bytes
        {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> ikm = FromHex(c.ikm), salt = FromHex(c.salt), info = FromHex(c.info);
        std::vector<uint8_t> okm(c.length);
        Hkdf(Bytes(ikm), Bytes(salt), Bytes(info), okm.data(), c.length);
        EXPECT_EQ(ToHex(okm), c.okm) << c.length;
    }
}

const char kSunscreen[] =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";

TEST(ChaCha20, EncryptsRfc8439Section242) {
    const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::vector<uint8_t> nonce = FromHex("000000000000004a00000000");
    std::vector<uint8_t> text(kSunscreen, kSunscreen + std::strlen(kSunscreen));
    ChaCha20Xor(key.data(), nonce.data(), 1, text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(ToHex(text),
              "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b3571639d624e65"
              "152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab77937365af90bbf74a35be6b40b8e"
              "edf2785e42874d");
}

TEST(Poly1305, MatchesRfc8439Section252) {
    const std::vector<uint8_t> key = FromHex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
    uint8_t tag[16];
    Poly1305(key.data(), vesperin::Bytes(std::string("Cryptographic Forum Research Group")), tag);
    EXPECT_EQ(ToHex(tag, 16), "a8061dc1305136c6c22b8baf0c0127a9");
}

// The carries at the edges of the field: RFC 8439 A.3's vectors 5 to 11.
TEST(Poly1305, CarriesAtTheEdgesOfTheField) {
    const std::string one = "01" + Repeat("00", 31);
    const std::string two = "02" + Repeat("00", 31);
    const struct {
        std::string key, message;
        const char* tag;
    } cases[] = {
        {two, Repeat("ff", 16), "03000000000000000000000000000000"},
        {"02" + Repeat("00", 15) + Repeat("ff", 16), "02" + Repeat("00", 15), "03000000000000000000000000000000"},
        {one, Repeat("ff", 16) + "f0" + Repeat("ff", 15) + "11" + Repeat("00", 15), "05000000000000000000000000000000"},
        {one, Repeat("ff", 16) + "fb" + Repeat("fe", 15) + Repeat("01", 16), "00000000000000000000000000000000"},
        {two, "fd" + Repeat("ff", 15), "faffffffffffffffffffffffffffffff"},
        {"01" + Repeat("00", 7) + "04" + Repeat("00", 23),
         "e33594d7505e43b900000000000000003394d7505e4379cd01000000000000000000000000000000000000000000000001" +
             Repeat("00", 15),
         "14000000000000005500000000000000"},
        {"01" + Repeat("00", 7) + "04" + Repeat("00", 23),
         "e33594d7505e43b900000000000000003394d7505e4379cd010000000000000000000000000000000000000000000000",
         "13000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> key = FromHex(c.key), message = FromHex(c.message);
        uint8_t tag[16];
        Poly1305(key.data(), Bytes(message), tag);
        EXPECT_EQ(ToHex(tag, 16), c.tag) << c.message;
    }
}

TEST(AeadChaCha20Poly1305, SealsRfc8439Section282AndOpensIt) {
    const std::vector<uint8_t> key = FromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const std::vector<uint8_t> nonce = FromHex("070000004041424344454647");
    const std::vector<uint8_t> aad = FromHex("50515253c0c1c2c3c4c5c6c7");
    const std::string plain = kSunscreen;
    std::vector<uint8_t> sealed(plain.size() + 16);
    AeadSeal(key.data(), nonce.data(), Bytes(aad), reinterpret_cast<const uint8_t*>(plain.data()),
             static_cast<int32_t>(plain.size()), sealed.data());
    EXPECT_EQ(ToHex(sealed),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e0"
              "60b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d2"
              "6586cec64b6116"
              "1ae10b594f09e26a7e902ecbd0600691");
    std::vector<uint8_t> opened(plain.size());
    ASSERT_TRUE(AeadOpen(key.data(), nonce.data(), Bytes(aad), Bytes(sealed), opened.data()));
    EXPECT_EQ(StrOf(opened), plain);
}

TEST(AeadChaCha20Poly1305, OpensRfc8439AppendixA5) {
    const std::vector<uint8_t> key = FromHex("1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0");
    const std::vector<uint8_t> nonce = FromHex("000000000102030405060708");
    const std::vector<uint8_t> aad = FromHex("f33388860000000000004e91");
    const std::vector<uint8_t> sealed = FromHex(
        "64a0861575861af460f062c79be643bd5e805cfd345cf389f108670ac76c8cb24c6cfc18755d43eea09ee94e382d26b0bdb7b73c321b"
        "0100d4f03b7f355894cf332f830e710b97ce98c8a84abd0b948114ad176e008d33bd60f982b1ff37c8559797a06ef4f0ef61c186324e"
        "2b3506383606907b6a7c02b0f9f6157b53c867e4b9166c767b804d46a59b5216cde7a4e99040c5a40433225ee282a1b0a06c523eaf45"
        "34d7f83fa1155b0047718cbc546a0d072b04b3564eea1b422273f548271a0bb2316053fa76991955ebd63159434ecebb4e466dae5a10"
        "73a6727627097a1049e617d91d361094fa68f0ff77987130305beaba2eda04df997b714d6c6f2c29a6ad5cb4022b02709b"
        "eead9d67890cbb22392336fea1851f38");
    std::vector<uint8_t> opened(sealed.size() - 16);
    ASSERT_TRUE(AeadOpen(key.data(), nonce.data(), Bytes(aad), Bytes(sealed), opened.data()));
    const std::string text = StrOf(opened);
    EXPECT_EQ(text.substr(0, 38), "Internet-Drafts are draft documents va");
    EXPECT_EQ(text.substr(text.size() - 28), "as /\xe2\x80\x9cwork in progress./\xe2\x80\x9d");
}

// A changed byte anywhere, the wrong AAD or a cut tag: nothing opens, and
// the output holds nothing of the text.
TEST(AeadChaCha20Poly1305, RefusesAnyChangeAndReleasesNothing) {
    const std::vector<uint8_t> key(32, 7), nonce(12, 9);
    const std::string plain = "bank card 1234";
    std::vector<uint8_t> sealed(plain.size() + 16);
    AeadSeal(key.data(), nonce.data(), BytesRef(), reinterpret_cast<const uint8_t*>(plain.data()),
             static_cast<int32_t>(plain.size()), sealed.data());
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::vector<uint8_t> changed = sealed;
        changed[i] ^= 0x01;
        std::vector<uint8_t> out(plain.size(), 0xAA);
        EXPECT_FALSE(AeadOpen(key.data(), nonce.data(), BytesRef(), Bytes(changed), out.data())) << i;
        EXPECT_EQ(out, std::vector<uint8_t>(plain.size(), 0)) << i;
    }
    std::vector<uint8_t> out(plain.size());
    const std::vector<uint8_t> aad = {1};
    EXPECT_FALSE(AeadOpen(key.data(), nonce.data(), Bytes(aad), Bytes(sealed), out.data()));
    EXPECT_FALSE(AeadOpen(key.data(), nonce.data(), BytesRef(), BytesRef(sealed.data(), 15), out.data()));
}

TEST(Pbkdf2Sha256, MatchesRfc7914Section11) {
    const struct {
        const char *password, *salt;
        uint32_t iterations;
        const char* key;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30b"
         "d509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d0"
         "78478f62b397f33c8d"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> key(64);
        Pbkdf2Sha256(TextBytes(c.password), TextBytes(c.salt), c.iterations, key.data(), 64);
        EXPECT_EQ(ToHex(key), c.key) << c.iterations;
    }
}

TEST(Salsa208, MatchesRfc7914Section8) {
    std::vector<uint8_t> block = FromHex(
        "7e879a214f3ec9867ca940e641718f26baee555b8c61c1b50df846116dcd3b1dee24f319df9b3d8514121e4b5ac5aa3276021d2909c748"
        "29edebc68db8b8c25e");
    Salsa208(block.data());
    EXPECT_EQ(ToHex(block),
              "a41f859c6608cc993b81cacb020cef05044b2181a2fd337dfd7b1c6396682f29b4393168e3c9e6bcfe6bc5b7a06d96bae424cc102c"
              "91745c24ad673dc7618f81");
}

TEST(Scrypt, MatchesRfc7914Section12) {
    // The fourth vector (N = 2^20) takes a gigabyte and many seconds; age's
    // own parameters (r = 8, p = 1) are the third's.
    const struct {
        const char *password, *salt;
        int32_t logN, r, p;
        const char* key;
    } cases[] = {
        {"", "", 4, 1, 1,
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d"
         "3628cf35e20c38d18906"},
        {"password", "NaCl", 10, 8, 16,
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83"
         "ee6d8360cbdfa2cc0640"},
        {"pleaseletmein", "SodiumChloride", 14, 8, 1,
         "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e85dc0d65"
         "1e40dfcf017b45575887"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> key(64);
        ASSERT_TRUE(ScryptWith(TextBytes(c.password), TextBytes(c.salt), c.logN, c.r, c.p, key.data(), 64));
        EXPECT_EQ(ToHex(key), c.key) << c.password;
    }
}

// A work factor outside what a block of ours can hold is refused before
// the table is allocated, not ended by an out-of-memory exit.
TEST(Scrypt, RefusesWorkFactorsItCannotHold) {
    uint8_t key[32];
    for (int32_t logN : {0, -1, kScryptMaxLogN + 1, 22, 63}) {
        EXPECT_FALSE(Scrypt(TextBytes("pw"), TextBytes("salt"), logN, key, 32)) << logN;
    }
    // What the bound stands for: age's work factor takes 256 MiB, the
    // largest we hold 1 GiB, one more would be 2 GiB.
    EXPECT_EQ(ScryptTableBytes(18, 8), int64_t{256} << 20);
    EXPECT_EQ(ScryptTableBytes(kScryptMaxLogN, 8), int64_t{1} << 30);
    EXPECT_GT(ScryptTableBytes(kScryptMaxLogN + 1, 8), int64_t{INT32_MAX});
}

TEST(Base64, EncodesUnpaddedAndPadded) {
    const struct {
        std::string bytes;
        const char *unpadded, *padded;
    } cases[] = {
        {"", "", ""},         {"f", "Zg", "Zg=="},       {"fo", "Zm8", "Zm8="},
        {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79", "//79"},
    };
    for (const auto& c : cases) {
        for (bool padded : {false, true}) {
            const std::string expected = padded ? c.padded : c.unpadded;
            std::string out(Base64Length(static_cast<int32_t>(c.bytes.size()), padded), '?');
            Base64Encode(vesperin::Bytes(c.bytes), padded, out.data());
            EXPECT_EQ(out, expected);
            std::string back(expected.size(), '\0');
            const int32_t n = Base64Decode(vesperin::Bytes(expected), padded, reinterpret_cast<uint8_t*>(back.data()));
            EXPECT_EQ(back.substr(0, n < 0 ? 0 : n), c.bytes) << expected;
        }
    }
}

// One encoding per byte string: everything else is refused.
TEST(Base64, RefusesAllButTheCanonicalForm) {
    const struct {
        const char* text;
        bool padded;
    } cases[] = {
        {"Zh", false},     // unused bits set
        {"Zm9=", true},    // unused bits set before the padding
        {"Zg==", false},   // padding where the form has none
        {"Zg", true},      // no padding where it must be
        {"Zg=", true},     // one pad short
        {"Z", false},      // no byte count encodes to one character
        {"Zm9v\n", false}, // a line end inside
        {"Zm 9", false},
        {"Zm-9", false},   // the URL alphabet
        {"Zm9v====", true},
        {"Z===", true},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        EXPECT_EQ(Base64Decode(TextBytes(c.text), c.padded, out), -1) << c.text;
    }
}

TEST(Hex, ReadsLowerCaseOfTheExactLengthOnly) {
    uint8_t out[2];
    EXPECT_TRUE(HexDecode(TextBytes("0aff"), out, 2));
    EXPECT_EQ(out[0], 0x0a);
    EXPECT_EQ(out[1], 0xff);
    for (const char* bad : {"0AFF", "0af", "0aff0", "0ag0", " 0af", ""}) {
        EXPECT_FALSE(HexDecode(TextBytes(bad), out, 2)) << bad;
    }
}

TEST(Decimal, ReadsOnlyTheCanonicalForm) {
    const struct {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"1", true, 1},          {"0", true, 0},   {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0}, {"01", false, 0}, {"+1", false, 0},
        // At the edge of 64 bits: the last digit decides, then the ones before.
        {"18446744073709551610", true, UINT64_MAX - 5}, {"18446744073709551619", false, 0},
        {"18446744073709551620", false, 0}, {"99999999999999999999", false, 0},
        {"1 ", false, 0},        {"", false, 0},   {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(ReadDecimal(TextBytes(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Decimal, IsWrittenAsReadAtEveryPlace) {
    // Every count of digits, each power of ten and its neighbours, and the
    // ends of the range.
    std::vector<uint64_t> values = {0, UINT64_MAX, UINT64_MAX - 1, uint64_t{1} << 32, uint64_t{1} << 63, 12040883};
    for (uint64_t p = 1; p <= 10000000000000000000u; p *= 10) {
        values.insert(values.end(), {p - 1, p, p + 1});
        if (p <= UINT64_MAX / 9) values.push_back(9 * p);
        if (p == 10000000000000000000u) break;
    }
    for (const uint64_t value : values) {
        char digits[20];
        const int32_t n = WriteDecimal(value, digits);
        EXPECT_EQ(std::string(digits, static_cast<size_t>(n)), std::to_string(value));
        uint64_t back = 0;
        EXPECT_TRUE(ReadDecimal(BytesRef(reinterpret_cast<const uint8_t*>(digits), n), &back)) << value;
        EXPECT_EQ(back, value);
    }
}

}  // namespace
}  // namespace vesperin
