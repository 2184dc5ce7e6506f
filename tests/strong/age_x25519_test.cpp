// age's X25519 recipient: Bech32 (BIP 173's vectors, as age uses it), the
// keys (the format's own example), the stanza's wrap and unwrap with every
// rule age sets, and the identity file reader and writer.
#include <cstring>
#include <string>
#include <vector>

#include "age_test_files.h"
#include "strong/age_x25519.h"
#include "strong/bech32.h"
#include "strong/chain.h"
#include "strong/tlock.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// ---- Bech32 ----

struct Decoded {
    Bech32Problem problem;
    std::string hrp;
    std::string hex;
};

Decoded Decode(const std::string& text, int32_t room = 256) {
    std::vector<uint8_t> out(static_cast<size_t>(room) + 1, 0xEE);
    const Bech32Decoded d = Bech32Decode(vesperin::Bytes(text), out.data(), room);
    EXPECT_EQ(out[static_cast<size_t>(room)], 0xEE) << text << ": written past the room given";
    EXPECT_LE(d.length, Bech32MaxDataBytes(static_cast<int32_t>(text.size()))) << text;
    return Decoded{d.problem, std::string(reinterpret_cast<const char*>(d.hrp.p), static_cast<size_t>(d.hrp.n)),
                   ToHex(out.data(), static_cast<size_t>(d.length))};
}

std::string Encode(const std::string& hrp, const std::vector<uint8_t>& data, bool upper) {
    std::string out(static_cast<size_t>(Bech32EncodedLength(static_cast<int32_t>(hrp.size()),
                                                            static_cast<int32_t>(data.size()))), '\0');
    Bech32Encode(vesperin::Bytes(hrp), Bytes(data), upper, out.data());
    return out;
}

TEST(Bech32, DecodesBip173StringsAndEncodesThemBack) {
    const struct {
        std::string text, hrp, hex;
    } cases[] = {
        {"A12UEL5L", "A", ""},
        {"a12uel5l", "a", ""},
        {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "abcdef", "00443214c74254b635cf84653a56d7c675be77df"},
        {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", "split",
         "c5f38b70305f519bf66d85fb6cf03058f3dde463ecd7918f2dc743918f2d"},
        {"?1ezyfcl", "?", ""},
        // 91 characters: over BIP 173's limit, which age does not keep.
        {"an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
         "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio", ""},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.text);
        ASSERT_EQ(d.problem, Bech32Problem::kNone) << c.text;
        EXPECT_EQ(d.hrp, c.hrp) << c.text;
        EXPECT_EQ(d.hex, c.hex) << c.text;
        const bool upper = c.text == "A12UEL5L";
        EXPECT_EQ(Encode(c.hrp, FromHex(c.hex), upper), c.text);
    }
}

// BIP 173's checksum over any 5-bit groups, to make strings whose checksum
// holds but whose groups do not (bad padding).
std::string WithChecksum(const std::string& hrp, const std::vector<int>& groups) {
    static const char kSet[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    const uint32_t gen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    uint32_t chk = 1;
    const auto step = [&](uint32_t v) {
        const uint32_t top = chk >> 25;
        chk = ((chk & 0x1ffffff) << 5) ^ v;
        for (int i = 0; i < 5; ++i) chk ^= ((top >> i) & 1) ? gen[i] : 0;
    };
    for (char c : hrp) step(static_cast<uint8_t>(c) >> 5);
    step(0);
    for (char c : hrp) step(static_cast<uint8_t>(c) & 31);
    std::string s = hrp + "1";
    for (int g : groups) {
        step(static_cast<uint32_t>(g));
        s += kSet[g];
    }
    for (int i = 0; i < 6; ++i) step(0);
    chk ^= 1;
    for (int i = 0; i < 6; ++i) s += kSet[(chk >> (5 * (5 - i))) & 31];
    return s;
}

TEST(Bech32, RefusesWhatAgeRefuses) {
    const struct {
        std::string text;
        Bech32Problem problem;
    } cases[] = {
        {" 1nwldj5", Bech32Problem::kBadHrp},
        {"\x7f" "1axkwrx", Bech32Problem::kBadHrp},
        {"\x80" "1eym55h", Bech32Problem::kBadHrp},
        {"pzry9x0s0muk", Bech32Problem::kNoSeparator},
        {"1pzry9x0s0muk", Bech32Problem::kNoSeparator},   // empty HRP
        {"10a06t8", Bech32Problem::kNoSeparator},         // empty HRP
        {"li1dgmt3", Bech32Problem::kNoSeparator},        // five checksum characters
        {"x1b4n0q5v", Bech32Problem::kBadCharacter},
        {"de1lg7wt\xff", Bech32Problem::kBadCharacter},
        {"A1G7SGD8", Bech32Problem::kBadChecksum},        // summed over the upper-case HRP
        {"a12UEL5L", Bech32Problem::kMixedCase},
        {"A12uEL5L", Bech32Problem::kMixedCase},
        {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxx", Bech32Problem::kBadChecksum},
        {WithChecksum("a", {0, 1}), Bech32Problem::kBadPadding},     // one byte and two bits that are not zero
        {WithChecksum("a", {0, 0, 0}), Bech32Problem::kBadPadding},  // seven bits left: a whole group too many
        {WithChecksum("a", {0, 0}), Bech32Problem::kNone},           // one byte, two zero bits
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.text).problem, c.problem) << c.text;
}

TEST(Bech32, WritesNoMoreThanTheRoomItIsGivenAndLeavesNothingOnFailure) {
    const std::string text = "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw";  // 20 bytes
    EXPECT_EQ(Decode(text, 20).problem, Bech32Problem::kNone);
    EXPECT_EQ(Decode(text, 19).problem, Bech32Problem::kNoRoom);
    std::vector<uint8_t> out(20, 0xEE);
    const std::string bad = text.substr(0, text.size() - 1) + "q";
    EXPECT_EQ(Bech32Decode(vesperin::Bytes(bad), out.data(), 20).problem, Bech32Problem::kBadChecksum);
    EXPECT_EQ(ToHex(out), std::string(40, '0')) << "the bytes of a string that did not decode are zeroed";
}

// ---- Keys ----

// The format's own example: the identity of 32 bytes 0x42 and its recipient.
constexpr char kSpecIdentity[] = "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX";
constexpr char kSpecRecipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

class AgeKeys : public BlockBalance {};

TEST_F(AgeKeys, GiveTheFormatsExampleRecipientAndIdentity) {
    const std::vector<uint8_t> identity(32, 0x42);
    EXPECT_EQ(Str(X25519RecipientOfIdentity(identity.data())), kSpecRecipient);
    IdentityFile file;
    ReadIdentityFile(vesperin::Bytes(std::string(kSpecIdentity)), &file);
    ASSERT_EQ(file.problem, IdentityFileProblem::kNone);
    ASSERT_EQ(file.count, 1);
    EXPECT_EQ(ToHex(file.identities), ToHex(identity));

    uint8_t recipient[32];
    ASSERT_TRUE(ReadX25519Recipient(vesperin::Bytes(std::string(kSpecRecipient)), recipient));
    EXPECT_EQ(Str(X25519RecipientText(recipient)), kSpecRecipient);
}

TEST_F(AgeKeys, ARecipientIsLowerCaseAgeOf32Bytes) {
    const std::vector<uint8_t> key(32, 7);
    uint8_t out[32];
    const std::string upper = [] {
        std::string s = kSpecRecipient;
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    const std::string refused[] = {
        upper,                                             // age writes and reads it in lower case
        kSpecIdentity,                                     // an identity is no recipient
        Encode("age", std::vector<uint8_t>(31, 7), false),  // 31 bytes
        Encode("age", std::vector<uint8_t>(33, 7), false),  // 33 bytes
        Encode("ag", key, false),                           // another HRP
        std::string(kSpecRecipient) + " ",
        "",
    };
    for (const std::string& text : refused) EXPECT_FALSE(ReadX25519Recipient(vesperin::Bytes(text), out)) << text;
    EXPECT_TRUE(ReadX25519Recipient(vesperin::Bytes(Encode("age", key, false)), out));
}

// ---- The stanza ----

constexpr uint8_t kFileKey[kAgeFileKeyBytes] = {'Y', 'E', 'L', 'L', 'O', 'W', ' ', 'S',
                                                'U', 'B', 'M', 'A', 'R', 'I', 'N', 'E'};

std::vector<uint8_t> PublicOf(const std::vector<uint8_t>& identity) {
    std::vector<uint8_t> recipient(32);
    X25519Base(identity.data(), recipient.data());
    return recipient;
}

TestStanza Wrapped(const std::vector<uint8_t>& recipient, uint8_t ephemeralByte) {
    const std::vector<uint8_t> ephemeral(32, ephemeralByte);
    WrappedStanza stanza;
    EXPECT_TRUE(WrapX25519(recipient.data(), kFileKey, ephemeral.data(), &stanza));
    return TestStanzaOf(stanza);
}

struct Unwrapped {
    X25519Unwrap result;
    std::string fileKeyHex;
};

Unwrapped UnwrapFile(const std::string& file, const std::vector<std::vector<uint8_t>>& identities) {
    AgeHeader header;
    ReadAgeHeader(vesperin::Bytes(file), &header);
    std::vector<uint8_t> joined;
    for (const auto& id : identities) joined.insert(joined.end(), id.begin(), id.end());
    uint8_t fileKey[kAgeFileKeyBytes] = {};
    const X25519Unwrap result =
        UnwrapX25519(header, joined.data(), static_cast<int32_t>(identities.size()), fileKey);
    if (result == X25519Unwrap::kFileKey) {
        EXPECT_TRUE(AgeHeaderMacMatches(header, vesperin::Bytes(file), fileKey));
    }
    return Unwrapped{result, result == X25519Unwrap::kFileKey ? ToHex(fileKey, 16) : ""};
}

const std::vector<uint8_t> kAlice(32, 0xA1), kBob(32, 0xB0);

class AgeX25519 : public BlockBalance {};

TEST_F(AgeX25519, WrapsAFileKeyOnlyItsIdentityUnwraps) {
    const TestStanza stanza = Wrapped(PublicOf(kAlice), 0x11);
    EXPECT_EQ(stanza.line.size(), 50u);
    EXPECT_EQ(stanza.line.substr(0, 7), "X25519 ");
    EXPECT_EQ(stanza.line.substr(7), Base64Of(PublicOf(std::vector<uint8_t>(32, 0x11))));
    const std::string file = HeaderOf({stanza}, kFileKey);
    EXPECT_EQ(UnwrapFile(file, {kAlice}).fileKeyHex, ToHex(kFileKey, 16));
    EXPECT_EQ(UnwrapFile(file, {kBob}).result, X25519Unwrap::kNotMine);
    EXPECT_EQ(UnwrapFile(file, {kBob, kAlice}).fileKeyHex, ToHex(kFileKey, 16));
    EXPECT_EQ(UnwrapFile(file, {}).result, X25519Unwrap::kNotMine);
}

TEST_F(AgeX25519, RefusesToWrapForARecipientOfSmallOrder) {
    const std::vector<uint8_t> smallOrder[] = {
        std::vector<uint8_t>(32, 0),                                                            // 0
        FromHex("0100000000000000000000000000000000000000000000000000000000000000"),  // 1
        FromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"),  // order 8
    };
    for (const auto& point : smallOrder) {
        WrappedStanza stanza;
        std::memset(&stanza, 0x33, sizeof stanza);
        EXPECT_FALSE(WrapX25519(point.data(), kFileKey, kAlice.data(), &stanza)) << ToHex(point);
    }
}

TEST_F(AgeX25519, FindsItsStanzaAmongOthersInAgesOrder) {
    const TestStanza mine = Wrapped(PublicOf(kAlice), 0x11);
    const TestStanza bobs = Wrapped(PublicOf(kBob), 0x12);
    WrappedStanza lock;
    const uint8_t sigma[16] = {9};
    ASSERT_TRUE(WrapTlock(QuicknetChain(), 1000, kFileKey, sigma, &lock));
    const TestStanza tlock = TestStanzaOf(lock);
    const TestStanza malformed{"X25519 " + Base64Of(std::vector<uint8_t>(32, 9)), std::vector<uint8_t>(31, 1)};
    const std::string key = ToHex(kFileKey, 16);

    // A strong letter's shape: the tlock stanza first, the recovery key's next.
    EXPECT_EQ(UnwrapFile(HeaderOf({tlock, mine}, kFileKey), {kAlice}).fileKeyHex, key);
    EXPECT_EQ(UnwrapFile(HeaderOf({tlock, bobs}, kFileKey), {kAlice}).result, X25519Unwrap::kNotMine);
    EXPECT_EQ(UnwrapFile(HeaderOf({bobs, mine}, kFileKey), {kAlice}).fileKeyHex, key);
    // The first malformed X25519 stanza an identity meets refuses the file;
    // one after the stanza that opened is never reached, as in age.
    EXPECT_EQ(UnwrapFile(HeaderOf({malformed, mine}, kFileKey), {kAlice}).result, X25519Unwrap::kMalformed);
    EXPECT_EQ(UnwrapFile(HeaderOf({mine, malformed}, kFileKey), {kAlice}).fileKeyHex, key);
    EXPECT_EQ(UnwrapFile("age-encryption.org/v1\n-> X25519\n", {kAlice}).result, X25519Unwrap::kMalformed);
}

TEST_F(AgeX25519, ReadsAStanzaAsAgesRulesSay) {
    const TestStanza good = Wrapped(PublicOf(kAlice), 0x11);
    const std::string share = good.line.substr(7);
    // The same share with the last character's two unused bits not zero.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string notCanonical = share;
    notCanonical.back() = alphabet[(alphabet.find(share.back()) & ~size_t{3}) | 1];
    std::vector<uint8_t> tampered = good.body;
    tampered[20] ^= 1;
    const struct {
        const char* what;
        TestStanza stanza;
        X25519Unwrap expected;
    } cases[] = {
        {"as wrapped", good, X25519Unwrap::kFileKey},
        {"no share", {"X25519", good.body}, X25519Unwrap::kMalformed},
        {"an extra argument", {good.line + " x", good.body}, X25519Unwrap::kMalformed},
        {"a share of 31 bytes", {"X25519 " + Base64Of(std::vector<uint8_t>(31, 9)), good.body}, X25519Unwrap::kMalformed},
        {"a share of 33 bytes", {"X25519 " + Base64Of(std::vector<uint8_t>(33, 9)), good.body}, X25519Unwrap::kMalformed},
        {"a share not in canonical base64", {"X25519 " + notCanonical, good.body}, X25519Unwrap::kMalformed},
        {"a body of 31 bytes", {good.line, std::vector<uint8_t>(good.body.begin(), good.body.end() - 1)},
         X25519Unwrap::kMalformed},
        {"a body of 48 bytes (a longer file key)", {good.line, std::vector<uint8_t>(48, 1)}, X25519Unwrap::kMalformed},
        {"the share zero: a zero shared secret", {"X25519 " + Base64Of(std::vector<uint8_t>(32, 0)), good.body},
         X25519Unwrap::kMalformed},
        {"a changed body", {good.line, tampered}, X25519Unwrap::kNotMine},
        {"the type in lower case", {"x25519 " + share, good.body}, X25519Unwrap::kNotMine},
        {"another type", {"scrypt " + share, good.body}, X25519Unwrap::kNotMine},
    };
    for (const auto& c : cases) {
        const Unwrapped u = UnwrapFile(HeaderOf({c.stanza}, kFileKey), {kAlice});
        EXPECT_EQ(u.result, c.expected) << c.what;
        if (c.expected == X25519Unwrap::kFileKey) {
            EXPECT_EQ(u.fileKeyHex, ToHex(kFileKey, 16));
        }
    }
}

// ---- The identity file ----

std::string IdentityLine(const std::vector<uint8_t>& identity) { return Encode("AGE-SECRET-KEY-", identity, true); }

class IdentityFiles : public BlockBalance {};

TEST_F(IdentityFiles, ReadsAsAgeDoes) {
    const std::string a = IdentityLine(kAlice), b = IdentityLine(kBob);
    const std::string lowerA = [&] {
        std::string s = a;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    std::string badChecksum = a;
    badChecksum.back() = badChecksum.back() == 'Q' ? 'P' : 'Q';
    const std::string mixed = a.substr(0, 20) + lowerA.substr(20);
    const std::string hybrid = "AGE-SECRET-KEY-PQ-1" + a.substr(16);
    const std::string recipient = Str(X25519RecipientOfIdentity(kAlice.data()));
    const struct {
        const char* what;
        std::string file;
        IdentityFileProblem problem;
        int32_t line;
        std::vector<std::string> identities;  // hex
    } cases[] = {
        {"as age-keygen writes it", "# created: 2025-01-01T00:00:00+08:00\n# public key: " + recipient + "\n" + a + "\n",
         IdentityFileProblem::kNone, 0, {ToHex(kAlice)}},
        {"CR LF line ends", "# created\r\n\r\n" + a + "\r\n", IdentityFileProblem::kNone, 0, {ToHex(kAlice)}},
        {"no line end after the last line", a, IdentityFileProblem::kNone, 0, {ToHex(kAlice)}},
        {"a CR alone at the end", a + "\r", IdentityFileProblem::kNone, 0, {ToHex(kAlice)}},
        {"several, with comments and blank lines between",
         "# one\n" + a + "\n\n#two\n\n" + b + "\n# end\n", IdentityFileProblem::kNone, 0, {ToHex(kAlice), ToHex(kBob)}},
        {"a comment in Chinese", "# 给小雨的信：恢复钥匙\n" + a + "\n", IdentityFileProblem::kNone, 0, {ToHex(kAlice)}},
        {"empty", "", IdentityFileProblem::kNoIdentity, 0, {}},
        {"comments only", "# created\n\n# public key: " + recipient + "\n", IdentityFileProblem::kNoIdentity, 0, {}},
        {"a bad checksum on line 3", "# a\n" + a + "\n" + badChecksum + "\n", IdentityFileProblem::kBadKey, 3, {}},
        {"lower case", lowerA + "\n", IdentityFileProblem::kBadKey, 1, {}},
        {"mixed case", mixed + "\n", IdentityFileProblem::kBadKey, 1, {}},
        {"31 bytes", Encode("AGE-SECRET-KEY-", std::vector<uint8_t>(31, 1), true), IdentityFileProblem::kBadKey, 1, {}},
        {"a blank after the key", a + " \n", IdentityFileProblem::kBadKey, 1, {}},
        {"a blank before the key", "# a\n " + a + "\n", IdentityFileProblem::kBadLine, 2, {}},
        {"a blank line of spaces", a + "\n  \n", IdentityFileProblem::kBadLine, 2, {}},
        {"a CR inside a line", a + "\r\r\n", IdentityFileProblem::kBadKey, 1, {}},
        {"a recipient", recipient + "\n", IdentityFileProblem::kBadLine, 1, {}},
        {"a post-quantum identity", hybrid + "\n", IdentityFileProblem::kBadLine, 1, {}},
        {"a byte-order mark", "\xEF\xBB\xBF# created\n" + a + "\n", IdentityFileProblem::kBadLine, 1, {}},
        {"a letter", "亲爱的小雨：\n", IdentityFileProblem::kBadLine, 1, {}},
    };
    for (const auto& c : cases) {
        IdentityFile read;
        ReadIdentityFile(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(read.problem, c.problem) << c.what;
        EXPECT_EQ(read.line, c.line) << c.what;
        ASSERT_EQ(read.count, static_cast<int32_t>(c.identities.size())) << c.what;
        EXPECT_EQ(read.identities.Length(), read.count * 32) << c.what;
        for (int32_t i = 0; i < read.count; ++i) {
            EXPECT_EQ(ToHex(read.identities.Data() + 32 * i, 32), c.identities[static_cast<size_t>(i)]) << c.what;
        }
    }
}

TEST_F(IdentityFiles, ReadsUpToItsBoundAndNoFurther) {
    const std::string key = IdentityLine(kAlice) + "\n";
    std::string file(static_cast<size_t>(kIdentityFileMaxBytes) - key.size() - 1, '#');
    file += "\n" + key;
    ASSERT_EQ(file.size(), static_cast<size_t>(kIdentityFileMaxBytes));
    IdentityFile read;
    ReadIdentityFile(vesperin::Bytes(file), &read);
    EXPECT_EQ(read.problem, IdentityFileProblem::kNone);
    EXPECT_EQ(read.count, 1);
    ReadIdentityFile(vesperin::Bytes(file + "\n"), &read);
    EXPECT_EQ(read.problem, IdentityFileProblem::kTooLarge);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(read.identities.Length(), 0);

    // As many identities as fit, one a line with no comment at all.
    std::string many;
    while (many.size() + key.size() <= static_cast<size_t>(kIdentityFileMaxBytes)) many += key;
    ReadIdentityFile(vesperin::Bytes(many), &read);
    EXPECT_EQ(read.problem, IdentityFileProblem::kNone);
    EXPECT_EQ(read.count, static_cast<int32_t>(many.size() / key.size()));
}

TEST_F(IdentityFiles, AreWrittenAsAgeKeygenLaysThemOut) {
    const std::vector<uint8_t> identity(32, 0x42);
    const std::string created = "created: 2025-06-01T20:00:00+08:00";
    const std::string word = "给小雨的信的恢复钥匙：请妥善保管";
    const BytesRef comments[] = {vesperin::Bytes(created), vesperin::Bytes(word), BytesRef()};
    const ByteSet file = WriteIdentityFile(identity.data(), comments, 3);
    EXPECT_EQ(Str(file), "# " + created + "\n# " + word + "\n#\n# public key: " + kSpecRecipient + "\n" +
                             kSpecIdentity + "\n");
    IdentityFile read;
    ReadIdentityFile(file, &read);
    ASSERT_EQ(read.count, 1);
    EXPECT_EQ(ToHex(read.identities), ToHex(identity));

    const std::string broken[] = {"two\nlines", "a\rb", std::string("zero\0byte", 9)};
    for (const std::string& b : broken) {
        const BytesRef one[] = {vesperin::Bytes(b)};
        EXPECT_EQ(WriteIdentityFile(identity.data(), one, 1).Length(), 0) << b;
    }
    const std::string huge(static_cast<size_t>(kIdentityFileMaxBytes), 'x');
    const BytesRef tooMuch[] = {vesperin::Bytes(huge)};
    EXPECT_EQ(WriteIdentityFile(identity.data(), tooMuch, 1).Length(), 0);
    EXPECT_EQ(WriteIdentityFile(identity.data(), nullptr, 0).Length(),
              static_cast<int32_t>(sizeof "# public key: \n\n" - 1) + kX25519RecipientChars + kX25519IdentityChars);
}

}  // namespace
}  // namespace vesperin
