// The recovery key in a strong letter: sealed beside the lock for the
// sealer's key, it opens the letter at any time with that key and no other;
// the lock still opens it at its round; every reader admits the one X25519
// stanza the tail names and nothing else; resealing carries the password
// layer over as it is.
#include <cstring>
#include <string>
#include <vector>

#include "blst.h"
#include "letters/recovery.h"
#include "strong/age_header.h"
#include "strong/age_x25519.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"
#include "strong_fixture.h"
#include "test_chain.h"

namespace vesperin {
namespace {

const TestChain& Chain() {
    static const TestChain chain(7, "recovery-test");
    return chain;
}

struct Key {
    uint8_t identity[32];
    uint8_t recipient[32];
    explicit Key(uint8_t seed) {
        for (int i = 0; i < 32; ++i) identity[i] = static_cast<uint8_t>(seed + 3 * i);
        X25519Base(identity, recipient);
    }
};

// The letter as the recovery key opens it, through the one home of its rules.
Opened OpenWithIdentities(const StrongLetter& letter, const uint8_t* identities, int32_t count, BytesRef password) {
    IdentityFile file;
    file.count = count;
    file.identities = ByteSet::FromBytes(identities, count * 32);
    KeyOpened opened;
    OpenStrongWithKey(letter, file, &opened);
    return LetterOpenedByKey(opened, password);
}

class RecoveryKey : public BlockBalance {
protected:
    StrongSealed Seal(const std::string& letter, const std::string& password, const uint8_t* recovery,
                      const std::string& passwordLayer = "", uint64_t round = 1000) {
        image_ = "MZ" + std::string(100, 'v');
        relay_ = vesperin::Bytes(relayText_);
        StrongSealRequest request;
        request.letter = vesperin::Bytes(letter);
        request.password = vesperin::Bytes(password);
        request.chain = Chain().chain;
        request.relayCount = 1;
        request.relays = &relay_;
        request.round = round;
        request.viewerImage = vesperin::Bytes(image_);
        request.recoveryKey = recovery;
        request.passwordLayer = vesperin::Bytes(passwordLayer);
        request.passwordWorkFactor = 10;  // what the sanitizers afford; strong_seal_test pins age's own
        return SealStrong(request, RandomSource{CountingBytes, &counter_});
    }

    uint8_t counter_ = 0;
    std::string image_;
    std::string relayText_ = "http://127.0.0.1:8080";
    BytesRef relay_;
};

TEST_F(RecoveryKey, OpensAtAnyTimeWithTheKeyAndWithTheLockAtItsRound) {
    const Key key(11), other(90);
    for (const std::string& password : {std::string(), std::string("sesame")}) {
        SCOPED_TRACE(password.empty() ? "without a password" : "with a password");
        const StrongSealed sealed = Seal("the letter", password, key.recipient);
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
        StrongLetter read;
        ReadStrongLetter(sealed.file, &read);
        ASSERT_EQ(read.problem, StrongFileProblem::kNone);
        EXPECT_EQ(Str(ByteSet::FromBytes(read.file.tail.recovery.p, read.file.tail.recovery.n)),
                  std::string(X25519RecipientText(key.recipient).c_str()));
        AgeHeader header;
        ReadAgeHeader(read.file.ageFile, &header);
        ASSERT_EQ(header.stanzaCount, 2);
        EXPECT_TRUE(IsStanzaType(header.stanzas[0], "tlock")) << "the lock first, as drand's tools write it";
        EXPECT_TRUE(IsX25519Stanza(header.stanzas[1]));

        // The key, with no signature at all.
        Opened opened = OpenWithIdentities(read, key.identity, 1, vesperin::Bytes(password));
        ASSERT_EQ(opened.result, OpenResult::kOpened);
        EXPECT_EQ(Str(opened.plain), "the letter");
        // Another key: not this letter's; two keys, one of them right: opens.
        EXPECT_EQ(OpenWithIdentities(read, other.identity, 1, vesperin::Bytes(password)).result,
                  OpenResult::kNotTheKey);
        uint8_t both[64];
        std::memcpy(both, other.identity, 32);
        std::memcpy(both + 32, key.identity, 32);
        EXPECT_EQ(OpenWithIdentities(read, both, 2, vesperin::Bytes(password)).result, OpenResult::kOpened);
        if (!password.empty()) {
            EXPECT_EQ(OpenWithIdentities(read, key.identity, 1, vesperin::Bytes("wrong")).result,
                      OpenResult::kWrongPassword);
        }
        // The lock, at its round, as before.
        const Opened locked = OpenStrongLetter(read, Chain().Sign(1000).data(), vesperin::Bytes(password));
        ASSERT_EQ(locked.result, OpenResult::kOpened);
        EXPECT_EQ(Str(locked.plain), "the letter");
    }
}

TEST_F(RecoveryKey, ALetterWithoutAKeyOpensWithNone) {
    const Key key(11);
    StrongLetter read;
    const StrongSealed sealed = Seal("the letter", "", nullptr);
    ReadStrongLetter(sealed.file, &read);
    ASSERT_EQ(read.problem, StrongFileProblem::kNone);
    EXPECT_EQ(read.file.tail.recovery.n, 0);
    EXPECT_EQ(OpenWithIdentities(read, key.identity, 1, BytesRef()).result, OpenResult::kNotTheKey);
}

// A key its own identity could never open with is refused before a random
// byte is drawn: a point of small order (its wrap key would be anyone's), or
// a key not written canonically (X25519 reduces it, HKDF's salt does not).
TEST_F(RecoveryKey, AKeyNoIdentityOpensWithIsRefused) {
    // The point of order 8 from RFC 7748's list of low-order points (and the zero point).
    const std::vector<uint8_t> low = FromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
    const uint8_t zero[32] = {};
    const Key key(11);
    uint8_t highBit[32], p[32], pPlusOne[32];
    std::memcpy(highBit, key.recipient, 32);
    highBit[31] |= 0x80;
    std::memset(p, 0xFF, 32);
    p[0] = 0xED;
    p[31] = 0x7F;
    std::memcpy(pPlusOne, p, 32);
    pPlusOne[0] = 0xEE;
    const struct {
        const char* name;
        const uint8_t* key;
    } cases[] = {{"order 8", low.data()}, {"zero", zero}, {"bit 255 set", highBit}, {"p itself", p}, {"p + 1", pPlusOne}};
    for (const auto& c : cases) {
        EXPECT_FALSE(IsUsableX25519Recipient(c.key)) << c.name;
        EXPECT_EQ(Seal("x", "", c.key).problem, StrongSealProblem::kBadRecoveryKey) << c.name;
    }
    uint8_t belowP[32];
    std::memcpy(belowP, p, 32);
    belowP[0] = 0xEC;
    EXPECT_FALSE(IsUsableX25519Recipient(belowP)) << "p - 1: canonical, but of small order";
    EXPECT_TRUE(IsUsableX25519Recipient(key.recipient));
}

// `file` with `from` replaced by `to` once, inside its age file or its
// tail, and the footer's lengths moved to match.
std::string Changed(const std::string& file, const std::string& from, const std::string& to, bool inTail) {
    std::string f = file;
    const size_t at = inTail ? f.rfind(from) : f.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return f;
    f.replace(at, from.size(), to);
    const size_t field = f.size() - 16 + (inTail ? 4 : 0);
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<uint8_t>(f[field + i]);
    length = static_cast<uint32_t>(length + to.size() - from.size());
    for (int i = 0; i < 4; ++i) f[field + i] = static_cast<char>(length >> (8 * i));
    return f;
}

// The recipient text of `key` with bit 255 set: X25519 takes it for the
// same point, but HKDF's salt takes the bytes as written.
std::string HighBitRecipient(const uint8_t key[32]) {
    uint8_t high[32];
    std::memcpy(high, key, 32);
    high[31] |= 0x80;
    return X25519RecipientText(high).c_str();
}

// Every reader admits the tlock stanza and, exactly with a recovery line,
// one X25519 stanza: nothing else.
TEST_F(RecoveryKey, TheReadersAdmitOneKeyStanzaNamedByTheTailAndNothingElse) {
    const Key key(11), other(90);
    const std::string with = Str(Seal("x", "", key.recipient).file);
    const std::string without = Str(Seal("x", "", nullptr).file);
    const std::string recipient = X25519RecipientText(key.recipient).c_str();
    const std::string otherRecipient = X25519RecipientText(other.recipient).c_str();
    // The X25519 stanza of `with`, to move into other files.
    const size_t start = with.find("-> X25519 ");
    const size_t end = with.find("\n---", start) + 1;
    const std::string stanza = with.substr(start, end - start);
    struct Case {
        const char* name;
        std::string file;
        StrongFileProblem problem;
        StrongFileProblem viewerProblem;
        Case(const char* n, std::string f, StrongFileProblem p) : name(n), file(std::move(f)), problem(p), viewerProblem(p) {}
        Case(const char* n, std::string f, StrongFileProblem p, StrongFileProblem v)
            : name(n), file(std::move(f)), problem(p), viewerProblem(v) {}
    };
    const Case cases[] = {
        {"the key and its line", with, StrongFileProblem::kNone},
        {"the line names another key (only its holder can tell)",
         Changed(with, "recovery " + recipient, "recovery " + otherRecipient, true), StrongFileProblem::kNone},
        {"a key stanza the tail does not name", Changed(with, "recovery " + recipient + "\n", "", true),
         StrongFileProblem::kOtherStanzas},
        {"a recovery line without its stanza", Changed(with, stanza, "", false), StrongFileProblem::kOtherStanzas},
        {"two key stanzas", Changed(with, stanza, stanza + stanza, false), StrongFileProblem::kOtherStanzas},
        {"another kind beside the lock",
         Changed(with, stanza, "-> scrypt " + std::string(22, 'A') + " 18\n" + std::string(43, 'A') + "\n", false),
         StrongFileProblem::kOtherStanzas},
        {"a key stanza of the wrong shape", Changed(with, stanza, "-> X25519 AAAA\n" + std::string(43, 'A') + "\n", false),
         StrongFileProblem::kOtherStanzas},
        {"a line that is no recipient", Changed(with, "recovery age1", "recovery age2", true),
         StrongFileProblem::kBadRecoveryLine},
        {"a line whose checksum fails (the viewer, which never shows it, reads only its form)",
         Changed(with, "recovery " + recipient, "recovery " + recipient.substr(0, 61) + (recipient[61] == 'q' ? "p" : "q"),
                 true),
         StrongFileProblem::kBadRecoveryLine, StrongFileProblem::kNone},
        {"a line naming a key no identity opens with (bit 255 set)",
         Changed(with, "recovery " + recipient, "recovery " + HighBitRecipient(key.recipient), true),
         StrongFileProblem::kBadRecoveryLine, StrongFileProblem::kNone},
        {"a key stanza in a file sealed without one",
         Changed(Changed(without, "\n--- ", "\n" + stanza + "--- ", false), "password none\n",
                 "password none\nrecovery " + recipient + "\n", true),
         StrongFileProblem::kNone},
    };
    for (const auto& c : cases) {
        StrongLetter read;
        ReadStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.problem)) << c.name;
        ReadOwnStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.viewerProblem)) << c.name << " (the viewer's reader)";
    }
}

// Resealing: the tlock layer's text opened with the key is sealed again to
// a later round; a password layer goes as it is, and still needs its password.
TEST_F(RecoveryKey, ResealingCarriesThePasswordLayerOverAsItIs) {
    const Key key(11);
    const StrongSealed first = Seal("the letter", "sesame", key.recipient);
    StrongLetter read;
    ReadStrongLetter(first.file, &read);
    const Opened layer = OpenAgeFileWithIdentities(read.file.ageFile, key.identity, 1);
    ASSERT_EQ(layer.result, OpenResult::kOpened);
    ASSERT_TRUE(IsPasswordLayer(layer.plain));
    const StrongSealed again = Seal("", "", key.recipient, Str(layer.plain), 2000);
    ASSERT_EQ(again.problem, StrongSealProblem::kNone);
    StrongLetter reread;
    ReadStrongLetter(again.file, &reread);
    ASSERT_EQ(reread.problem, StrongFileProblem::kNone);
    EXPECT_EQ(reread.round, 2000u);
    EXPECT_TRUE(reread.file.tail.password);
    EXPECT_EQ(OpenStrongLetter(reread, Chain().Sign(1000).data(), vesperin::Bytes("sesame")).result,
              OpenResult::kDamaged) << "the old round's signature opens nothing";
    const Opened opened = OpenStrongLetter(reread, Chain().Sign(2000).data(), vesperin::Bytes("sesame"));
    ASSERT_EQ(opened.result, OpenResult::kOpened);
    EXPECT_EQ(Str(opened.plain), "the letter");
    EXPECT_EQ(OpenWithIdentities(reread, key.identity, 1, vesperin::Bytes("sesame")).result,
              OpenResult::kOpened);
    // A layer to carry that is none, or with a letter beside it: refused.
    EXPECT_EQ(Seal("", "", key.recipient, "no age file", 2000).problem, StrongSealProblem::kBadPasswordLayer);
    EXPECT_EQ(Seal("x", "", key.recipient, Str(layer.plain), 2000).problem, StrongSealProblem::kBadPasswordLayer);
}

}  // namespace
}  // namespace vesperin
