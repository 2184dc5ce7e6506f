// The recovery key's rules, as every front end asks them: a recipient or a
// key file given for sealing and why one is refused, which key opened a
// letter and whether a password layer follows, what a reseal carries over,
// and a new key's file.
#include "letters/recovery.h"

#include <cstring>
#include <string>
#include <vector>

#include "letters/letter_contents.h"
#include "strong/age_file.h"
#include "strong/age_scrypt.h"
#include "strong/relays.h"
#include "tests/strong/strong_fixture.h"
#include "tests/strong/test_chain.h"

namespace vesperin {
namespace {

// Wraps the string's bytes without copying; the string must outlive the BytesRef.
BytesRef Of(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}
// Copies a BytesRef's bytes into a string, so opened or sealed data can be compared and kept after
// its source goes away.
std::string Str(BytesRef b) { return std::string(reinterpret_cast<const char*>(b.p), static_cast<size_t>(b.n)); }

// A fixed test key made from one seed: its 32 identity bytes, the X25519 recipient derived from
// them, and both as text.
struct Key {
    uint8_t identity[32];
    uint8_t recipient[32];
    std::string recipientText;
    std::string identityText;
    explicit Key(uint8_t seed) {
        // Bytes run seed, seed + 5, seed + 10, and so on, wrapping in uint8_t; each seed used here
        // gives a different key.
        for (int i = 0; i < 32; ++i) identity[i] = static_cast<uint8_t>(seed + 5 * i);
        X25519Base(identity, recipient);
        recipientText = X25519RecipientText(recipient).c_str();
        // The identity's line, as the file age-keygen writes holds it.
        const ByteSet file = WriteIdentityFile(identity, nullptr, 0);
        const std::string text = Str(file);
        // The identity text is cut from the secret key's prefix to the end of the written file;
        // pop_back drops that text's last character so other test files can add their own line
        // ends.
        identityText = text.substr(text.find("AGE-SECRET-KEY-1"));
        identityText.pop_back();
    }
};

std::string Upper(std::string s) {
    // ASCII-only: anything outside a to z, including digits and the key's separator, is left as it
    // is.
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

// `text` with its character at `at` swapped for another of the Bech32 set.
std::string OneCharacterChanged(std::string text, size_t at) {
    // The case is kept so the result is never a case error; Q and P swap only with each other and
    // any other letter becomes Q, so the character always changes and stays in the set, leaving
    // only the checksum to catch it.
    const bool upper = text[at] >= 'A' && text[at] <= 'Z';
    text[at] = upper ? (text[at] == 'Q' ? 'P' : 'Q') : (text[at] == 'q' ? 'p' : 'q');
    return text;
}

// Sets bit 255, the top bit of byte 31, and writes the result as recipient text that decodes but
// is refused as kUnusable.
std::string HighBit(const uint8_t key[32]) {
    uint8_t high[32];
    std::memcpy(high, key, 32);
    high[31] |= 0x80;
    return X25519RecipientText(high).c_str();
}

class Recovery : public BlockBalance {};

TEST_F(Recovery, ARecipientTextIsReadOrRefusedWithItsReason) {
    const Key key(1);
    const std::string r = key.recipientText;
    const struct {
        const char* name;
        std::string text;
        RecipientProblem problem;
    } cases[] = {
        {"as age-keygen -y gives it", r, RecipientProblem::kNone},
        {"with blanks and a line end around it", "  " + r + "\r\n", RecipientProblem::kNone},
        {"empty", "", RecipientProblem::kEmpty},
        {"blanks only", " \t\n", RecipientProblem::kEmpty},
        {"in upper case", Upper(r), RecipientProblem::kWrongCase},
        {"in mixed case", "Age1" + r.substr(4), RecipientProblem::kWrongCase},
        {"one character copied wrongly", OneCharacterChanged(r, 30), RecipientProblem::kBadChecksum},
        {"one character lost", r.substr(0, 40) + r.substr(41), RecipientProblem::kBadChecksum},
        {"one character doubled", r.substr(0, 40) + r[40] + r.substr(40), RecipientProblem::kBadChecksum},
        {"the secret key", key.identityText, RecipientProblem::kSecretKey},
        {"the secret key in lower case", "age-secret-key-1" + key.identityText.substr(16), RecipientProblem::kSecretKey},
        {"bit 255 set: its own identity could never open it", HighBit(key.recipient), RecipientProblem::kUnusable},
        {"a point of small order", X25519RecipientText(std::vector<uint8_t>(32, 0).data()).c_str(),
         RecipientProblem::kUnusable},
        {"half of one", r.substr(0, 31), RecipientProblem::kNotRecipient},
        {"another kind of recipient", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5", RecipientProblem::kNotRecipient},
        {"a path", "keys/recipient.txt", RecipientProblem::kNotRecipient},
    };
    for (const auto& c : cases) {
        uint8_t read[32];
        // Filled with 0xAA before each read, so the all-zero check on a refusal shows
        // ReadRecipientText cleared the key rather than left it untouched.
        std::memset(read, 0xAA, 32);
        EXPECT_EQ(ReadRecipientText(Of(c.text), read), c.problem) << c.name;
        if (c.problem == RecipientProblem::kNone) {
            EXPECT_EQ(ToHex(read, 32), ToHex(key.recipient, 32)) << c.name;
        } else {
            EXPECT_EQ(ToHex(read, 32), std::string(64, '0')) << c.name << ": nothing is left in the key";
        }
    }
}

// The answers show IsKeyText looking only at the start, after blanks and in any case: "Age1xyz"
// counts without being a valid key, while a path that holds a key later on does not.
TEST_F(Recovery, AKeyTextIsToldFromAFileName) {
    const Key key(1);
    const struct {
        std::string text;
        bool key;
    } cases[] = {
        {key.recipientText, true},       {Upper(key.recipientText), true}, {"Age1xyz", true},
        {key.identityText, true},        {" " + key.recipientText, true},  {"recipients.txt", false},
        {"./age1" + key.recipientText, false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKeyText(Of(c.text)), c.key) << c.text;
}

TEST_F(Recovery, AKeyFileGivesOneRecipientOrSaysWhyNot) {
    const Key key(1), other(2);
    const std::string r = key.recipientText;
    // age-keygen's layout: a creation comment, a public-key comment naming the same key, then the
    // identity line.
    const std::string keygen = "# created: 2026-01-01T00:00:00Z\n# public key: " + r + "\n" + key.identityText + "\n";
    // The identity changed in one character: it decodes no more, while the
    // comment above it still names the key (someone else's, if edited).
    const std::string brokenIdentity = "# public key: " + r + "\n" + OneCharacterChanged(key.identityText, 40) + "\n";
    // line is the 1-based line the problem was found on, or 0 when there is none or it concerns
    // the whole file (no key, too large).
    const struct {
        const char* name;
        std::string file;
        KeyFileProblem problem;
        int32_t line;
        const uint8_t* expected;
        RecipientProblem recipient;
    } cases[] = {
        {"age-keygen's identity file", keygen, KeyFileProblem::kNone, 0, key.recipient, RecipientProblem::kNone},
        {"with CR LF line ends", "# public key: " + r + "\r\n" + key.identityText + "\r\n", KeyFileProblem::kNone, 0,
         key.recipient, RecipientProblem::kNone},
        {"an identity alone, no line end", key.identityText, KeyFileProblem::kNone, 0, key.recipient,
         RecipientProblem::kNone},
        {"a recipient line (age-keygen -y)", r + "\n", KeyFileProblem::kNone, 0, key.recipient, RecipientProblem::kNone},
        {"the same key as recipient and identity", r + "\n" + key.identityText + "\n", KeyFileProblem::kNone, 0,
         key.recipient, RecipientProblem::kNone},
        {"an identity line that does not decode", brokenIdentity, KeyFileProblem::kBadIdentity, 2, nullptr,
         RecipientProblem::kNone},
        {"a comment naming another key than the identity",
         "# public key: " + other.recipientText + "\n" + key.identityText + "\n", KeyFileProblem::kCommentDisagrees, 1,
         nullptr, RecipientProblem::kNone},
        {"a comment alone", "# public key: " + r + "\n", KeyFileProblem::kNoKey, 0, nullptr, RecipientProblem::kNone},
        {"two keys", r + "\n" + other.recipientText + "\n", KeyFileProblem::kTwoKeys, 2, nullptr,
         RecipientProblem::kNone},
        {"a recipient with a bad checksum", OneCharacterChanged(r, 20) + "\n", KeyFileProblem::kBadRecipient, 1, nullptr,
         RecipientProblem::kBadChecksum},
        {"a recipient in upper case", "# mine\n" + Upper(r) + "\n", KeyFileProblem::kBadRecipient, 2, nullptr,
         RecipientProblem::kWrongCase},
        {"a recipient no identity opens with", HighBit(key.recipient) + "\n", KeyFileProblem::kBadRecipient, 1, nullptr,
         RecipientProblem::kUnusable},
        {"a line of another kind", "# keys\nssh-ed25519 AAAA\n", KeyFileProblem::kBadLine, 2, nullptr,
         RecipientProblem::kNone},
        {"empty", "", KeyFileProblem::kNoKey, 0, nullptr, RecipientProblem::kNone},
        {"too large for a key file", r + "\n" + std::string(kIdentityFileMaxBytes, '#'), KeyFileProblem::kTooLarge, 0,
         nullptr, RecipientProblem::kNone},
    };
    for (const auto& c : cases) {
        KeyFileRecipient read;
        ReadRecipientOfKeyFile(Of(c.file), &read);
        EXPECT_EQ(read.problem, c.problem) << c.name;
        EXPECT_EQ(read.line, c.line) << c.name;
        EXPECT_EQ(read.recipient, c.recipient) << c.name;
        // On every problem the key must be left all zero, never holding a half-read value.
        const std::string want = c.expected != nullptr ? ToHex(c.expected, 32) : std::string(64, '0');
        EXPECT_EQ(ToHex(read.key, 32), want) << c.name;
    }
}

// Letters sealed for these tests: to the test chain or to quicknet, with or
// without a password, with the recovery key's stanza.
class KeyOpening : public BlockBalance {
protected:
    // A function-local static, so the chain is built on first use and shared by every test of this
    // fixture.
    const TestChain& Chain() {
        static const TestChain chain(9, "recovery-rules");
        return chain;
    }

    // A password layer as sealing makes one, at a work factor a test can
    // afford under the sanitizers (sealing's own takes seconds there).
    static std::string PasswordLayer(const std::string& letter, const std::string& password) {
        // Fixed bytes make the layer identical each run; slices of one 48-byte buffer feed both
        // WrapScrypt and SealAgeFile, with work factor 10.
        uint8_t random[48];
        for (int32_t i = 0; i < 48; ++i) random[i] = static_cast<uint8_t>(0x30 + i);
        WrappedStanza stanza;
        EXPECT_TRUE(WrapScrypt(Of(password), random + 16, 10, random, &stanza));
        const AgeStanzaToWrite stanzas[] = {stanza};
        return Str(SealAgeFile(stanzas, 1, random, random + 32, Of(letter)));
    }

    // With a password, the letter goes in through its layer, as a reseal
    // carries one.
    std::string Seal(const ChainInfo& chain, const std::string& letter, const std::string& password,
                     const uint8_t recipient[32], const std::string& passwordLayer = "") {
        // With a password, the letter is first wrapped in its layer and sealed again with no
        // letter and no password, so SealStrong itself never receives the password.
        if (!password.empty()) return Seal(chain, "", "", recipient, PasswordLayer(letter, password));
        // The request holds BytesRefs and a pointer into these members, so they must stay alive
        // until SealStrong returns.
        image_ = "MZ" + std::string(100, 'v');
        relay_ = Of(relayText_);
        StrongSealRequest request;
        request.letter = Of(letter);
        request.password = Of(password);
        request.chain = chain;
        request.relayCount = 1;
        request.relays = &relay_;
        request.round = 1000;
        request.viewerImage = Of(image_);
        request.recoveryKey = recipient;
        request.passwordLayer = Of(passwordLayer);
        // Random bytes come from CountingBytes over counter_, a member, so successive seals in one
        // test share one counter.
        const StrongSealed sealed = SealStrong(request, RandomSource{CountingBytes, &counter_});
        EXPECT_EQ(sealed.problem, StrongSealProblem::kNone);
        return Str(sealed.file);
    }

    // A letter with files: its archive, or the password layer around it.
    std::string SealFiles(const std::string& archive, const std::string& password, const uint8_t recipient[32],
                          std::string layer = "", bool layerHasFiles = true) {
        // A password replaces any layer passed in with one made around the archive.
        if (!password.empty()) layer = PasswordLayer(archive, password);
        image_ = "MZ" + std::string(100, 'v');
        relay_ = Of(relayText_);
        StrongSealRequest request;
        // The archive goes in only when there is no layer, and passwordLayerHasFiles is set only
        // when there is a layer and the caller says it holds files.
        request.archive = layer.empty() ? Of(archive) : BytesRef();
        request.passwordLayer = Of(layer);
        request.passwordLayerHasFiles = !layer.empty() && layerHasFiles;
        request.chain = Chain().chain;
        request.relayCount = 1;
        request.relays = &relay_;
        request.round = 1000;
        request.viewerImage = Of(image_);
        request.recoveryKey = recipient;
        const StrongSealed sealed = SealStrong(request, RandomSource{CountingBytes, &counter_});
        EXPECT_EQ(sealed.problem, StrongSealProblem::kNone);
        return Str(sealed.file);
    }

    // Identities as a key file holds them, in order.
    static void Identities(std::initializer_list<const Key*> keys, IdentityFile* file) {
        std::string joined;
        // Each key adds its 32 identity bytes in list order, so position in the list is position
        // in the file.
        for (const Key* k : keys) joined.append(reinterpret_cast<const char*>(k->identity), 32);
        file->count = static_cast<int32_t>(keys.size());
        file->identities = ByteSet::FromBytes(joined.data(), static_cast<int32_t>(joined.size()));
    }

    uint8_t counter_ = 0;
    std::string image_;
    std::string relayText_ = "http://127.0.0.1:8080";
    BytesRef relay_;
};

TEST_F(KeyOpening, TellsWhichKeyOpenedAndWhetherAPasswordLayerFollows) {
    const Key key(1), other(2), third(3);
    for (const std::string password : {"", "sesame"}) {
        SCOPED_TRACE(password.empty() ? "no password" : "a password");
        // The letter is sealed to key, while the identities list it second of three, so the opener
        // reported must be the one that matched rather than the first tried.
        const std::string file = Seal(Chain().chain, "the letter", password, key.recipient);
        StrongLetter letter;
        ReadStrongLetter(Of(file), &letter);
        ASSERT_EQ(letter.problem, StrongFileProblem::kNone);
        EXPECT_EQ(ToHex(letter.recoveryKey, 32), ToHex(key.recipient, 32)) << "the key the file names, decoded";

        IdentityFile ids;
        Identities({&other, &key, &third}, &ids);
        KeyOpened strong;
        OpenStrongWithKey(letter, ids, &strong);
        ASSERT_EQ(strong.result, OpenResult::kOpened);
        EXPECT_EQ(ToHex(strong.opener, 32), ToHex(key.recipient, 32)) << "the second identity opened it";
        EXPECT_EQ(strong.passwordLayer, !password.empty());
        // The same password passes through; with none, the empty string opens the letter directly.
        const Opened through = LetterOpenedByKey(strong, Of(password));
        ASSERT_EQ(through.result, OpenResult::kOpened);
        EXPECT_EQ(Str(through.plain), "the letter");

        // The same age file bare, as export writes it: the text shows the layer.
        KeyOpened bare;
        // The age file inside the strong letter opened on its own must give the same opener and
        // the same layer flag.
        OpenAgeWithKey(letter.file.ageFile, ids, &bare);
        ASSERT_EQ(bare.result, OpenResult::kOpened);
        EXPECT_EQ(ToHex(bare.opener, 32), ToHex(key.recipient, 32));
        EXPECT_EQ(bare.passwordLayer, !password.empty());

        IdentityFile wrong;
        Identities({&other, &third}, &wrong);
        KeyOpened none;
        // With no matching identity the result is kNotTheKey, nothing is kept in layer, and
        // LetterOpenedByKey passes kNotTheKey on.
        OpenStrongWithKey(letter, wrong, &none);
        EXPECT_EQ(none.result, OpenResult::kNotTheKey);
        EXPECT_EQ(none.layer.Length(), 0);
        EXPECT_EQ(LetterOpenedByKey(none, Of(password)).result, OpenResult::kNotTheKey);
    }
}

// A front end done with what the key opened (the command line) takes the
// letter without a copy: the block the key opened it into, or the password
// layer's letter with the layer wiped and let go. Nothing stays behind.
TEST_F(KeyOpening, ALetterOpenedByKeyIsHandedOnWhole) {
    const Key key(1);
    const struct {
        const char* password;
        const char* typed;
        OpenResult result;
    } cases[] = {
        {"", "", OpenResult::kOpened},
        {"sesame", "sesame", OpenResult::kOpened},
        {"sesame", "wrong", OpenResult::kWrongPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.typed);
        const std::string file = Seal(Chain().chain, "the letter", c.password, key.recipient);
        StrongLetter letter;
        ReadStrongLetter(Of(file), &letter);
        IdentityFile ids;
        Identities({&key}, &ids);
        KeyOpened opened;
        OpenStrongWithKey(letter, ids, &opened);
        ASSERT_EQ(opened.result, OpenResult::kOpened);
        // The block's address is taken before the move so the result can be checked to reuse it.
        const uint8_t* block = opened.layer.Data();
        // The moved-from KeyOpened must end empty in every case, the wrong password included.
        const Opened through = LetterOpenedByKey(static_cast<KeyOpened&&>(opened), Of(c.typed));
        EXPECT_EQ(through.result, c.result);
        EXPECT_EQ(Str(through.plain), c.result == OpenResult::kOpened ? "the letter" : "");
        if (c.password[0] == '\0') {
            // Without a password the plain letter is the very block the key opened, so no second
            // copy of the text exists.
            EXPECT_EQ(through.plain.Data(), block) << "the same block, not a copy";
        }
        EXPECT_EQ(opened.layer.Length(), 0);
    }
}

// A front end that keeps what the key opened (the page, for its reseal
// form) replaces it whole: the letter and the key move, nothing is left
// behind in the one given up.
TEST_F(KeyOpening, WhatTheKeyOpenedMovesWhole) {
    const Key key(1);
    const std::string file = Seal(Chain().chain, "the letter", "sesame", key.recipient);
    StrongLetter letter;
    ReadStrongLetter(Of(file), &letter);
    IdentityFile ids;
    Identities({&key}, &ids);
    KeyOpened opened;
    OpenStrongWithKey(letter, ids, &opened);
    ASSERT_EQ(opened.result, OpenResult::kOpened);
    KeyOpened kept;
    // kept already holds an opened letter, so the move assignment below must replace it, not merge
    // with it.
    OpenStrongWithKey(letter, ids, &kept);  // held already: replaced
    kept = static_cast<KeyOpened&&>(opened);
    EXPECT_EQ(kept.result, OpenResult::kOpened);
    EXPECT_TRUE(kept.passwordLayer);
    EXPECT_EQ(ToHex(kept.opener, 32), ToHex(key.recipient, 32));
    EXPECT_EQ(Str(LetterOpenedByKey(kept, Of("sesame")).plain), "the letter");
    // The moved-from object is reset to kNotTheKey with an empty layer, no password flag and an
    // all-zero opener.
    EXPECT_EQ(opened.result, OpenResult::kNotTheKey);
    EXPECT_EQ(opened.layer.Length(), 0);
    EXPECT_FALSE(opened.passwordLayer);
    EXPECT_EQ(ToHex(opened.opener, 32), std::string(64, '0'));
    // Assigning a default KeyOpened empties kept, and LetterOpenedByKey then refuses it even with
    // the right password.
    kept = KeyOpened();
    EXPECT_EQ(kept.layer.Length(), 0);
    EXPECT_EQ(LetterOpenedByKey(kept, Of("sesame")).result, OpenResult::kNotTheKey);
}

TEST_F(KeyOpening, ADamagedLetterIsDamagedWithTheRightKey) {
    const Key key(1);
    std::string file = Seal(Chain().chain, "the letter", "", key.recipient);
    StrongLetter letter;
    ReadStrongLetter(Of(file), &letter);
    ASSERT_EQ(letter.problem, StrongFileProblem::kNone);
    // A byte of the payload changed: the key unwraps, the text does not authenticate.
    const size_t payload = static_cast<size_t>(letter.file.ageFile.p - reinterpret_cast<const uint8_t*>(file.data())) +
                           static_cast<size_t>(letter.file.ageFile.n) - 5;
    file[payload] = static_cast<char>(file[payload] ^ 1);
    // The strong file still reads without a problem, because only opening checks the payload; with
    // the right key the result is kDamaged and nothing is kept.
    ReadStrongLetter(Of(file), &letter);
    ASSERT_EQ(letter.problem, StrongFileProblem::kNone);
    IdentityFile ids;
    Identities({&key}, &ids);
    KeyOpened opened;
    OpenStrongWithKey(letter, ids, &opened);
    EXPECT_EQ(opened.result, OpenResult::kDamaged);
    EXPECT_EQ(opened.layer.Length(), 0);
}

TEST_F(KeyOpening, AResealKeepsTheLettersChainRelaysAndKeyAndCarriesItsLayer) {
    const Key key(1), other(2);
    IdentityFile ids;
    Identities({&other, &key}, &ids);
    for (const std::string password : {"", "sesame"}) {
        SCOPED_TRACE(password.empty() ? "no password" : "a password");
        const std::string file = Seal(Chain().chain, "the letter", password, key.recipient);
        StrongLetter letter;
        ReadStrongLetter(Of(file), &letter);
        KeyOpened opened;
        OpenStrongWithKey(letter, ids, &opened);
        ASSERT_EQ(opened.result, OpenResult::kOpened);
        ResealDefaults strong;
        // With a strong letter given, the chain and relays come from the letter itself, and the
        // recovery key is the identity that opened it, the second of two here.
        ResealDefaultsOf(&letter, nullptr, nullptr, opened, &strong);
        EXPECT_TRUE(strong.chainKnown);
        EXPECT_TRUE(SameChain(strong.chain, Chain().chain));
        ASSERT_EQ(strong.relayCount, 1);
        EXPECT_EQ(Str(strong.relays[0]), relayText_);
        EXPECT_EQ(ToHex(strong.recoveryKey, 32), ToHex(key.recipient, 32)) << "the key that opened it, not the first";

        StrongSealRequest request;
        // CarryOver fills exactly one of letter and passwordLayer: the plain letter without a
        // password, the still-locked layer with one.
        CarryOver(opened, &request);
        EXPECT_EQ(Str(password.empty() ? request.letter : request.passwordLayer),
                  password.empty() ? "the letter" : Str(opened.layer));
        EXPECT_EQ((password.empty() ? request.passwordLayer : request.letter).n, 0);

        // Sealed again to a later round, it opens with the same key and password.
        const std::string again = Seal(Chain().chain, Str(request.letter), "", strong.recoveryKey, Str(request.passwordLayer));
        StrongLetter reread;
        ReadStrongLetter(Of(again), &reread);
        ASSERT_EQ(reread.problem, StrongFileProblem::kNone);
        // The reread tail marks a password exactly when a layer was carried.
        EXPECT_EQ(reread.file.tail.password, !password.empty());
        KeyOpened reopened;
        OpenStrongWithKey(reread, ids, &reopened);
        const Opened letterAgain = LetterOpenedByKey(reopened, Of(password));
        ASSERT_EQ(letterAgain.result, OpenResult::kOpened);
        EXPECT_EQ(Str(letterAgain.plain), "the letter");
    }
}

// A letter with files goes on as one: its archive (or the password layer
// around it) carried over, and the resealed tail says files, so that no
// reader takes the archive's bytes for words.
TEST_F(KeyOpening, AResealCarriesALettersFilesAsFiles) {
    const Key key(1);
    IdentityFile ids;
    Identities({&key}, &ids);
    const std::string name = "photo.jpg", bytes = std::string("\xFF\xD8\x00jpeg", 7);
    LetterFile file;
    file.name = Of(name);
    file.bytes = Of(bytes);
    // An archive of the words and one file, whose bytes include a zero byte, built the way a
    // sealing front end would build it.
    const LetterArchiveWritten written = WriteLetterArchive(Of("the words"), ZipEntryInfo().modified, &file, 1);
    ASSERT_EQ(written.problem, LetterArchiveProblem::kNone);
    const std::string archive = Str(written.zip.zip);
    for (const std::string password : {"", "sesame"}) {
        SCOPED_TRACE(password.empty() ? "no password" : "a password");
        const std::string sealed = SealFiles(archive, password, key.recipient);
        StrongLetter letter;
        ReadStrongLetter(Of(sealed), &letter);
        ASSERT_EQ(letter.problem, StrongFileProblem::kNone);
        ASSERT_TRUE(letter.file.tail.files);
        KeyOpened opened;
        OpenStrongWithKey(letter, ids, &opened);
        ASSERT_EQ(opened.result, OpenResult::kOpened);
        // The opened letter reports files both with and without a password, since the strong tail
        // records it.
        EXPECT_TRUE(opened.files);
        StrongSealRequest request;
        CarryOver(opened, &request);
        EXPECT_EQ(request.letter.n, 0) << "an archive is never carried as words";
        // With files, the opened bytes go to archive or, with a password, to passwordLayer, and
        // the layer flag tells the reseal that it holds files.
        EXPECT_EQ(Str(password.empty() ? request.archive : request.passwordLayer), Str(opened.layer));
        EXPECT_EQ(request.passwordLayerHasFiles, !password.empty());

        const std::string again = SealFiles(Str(request.archive), "", key.recipient, Str(request.passwordLayer),
                                            request.passwordLayerHasFiles);
        StrongLetter reread;
        ReadStrongLetter(Of(again), &reread);
        ASSERT_EQ(reread.problem, StrongFileProblem::kNone);
        EXPECT_TRUE(reread.file.tail.files) << "the resealed tail says files";
        KeyOpened reopened;
        OpenStrongWithKey(reread, ids, &reopened);
        const Opened plain = LetterOpenedByKey(reopened, Of(password));
        ASSERT_EQ(plain.result, OpenResult::kOpened);
        LetterContents contents;
        // The tail says files, so the plain bytes are read as an archive and split back into the
        // words and the file.
        ContentsOfStrongLetter(reread.file.tail, plain.plain, &contents);
        ASSERT_TRUE(contents.files);
        EXPECT_EQ(Str(contents.words), "the words");
        ASSERT_EQ(contents.fileCount, 1);
        EXPECT_EQ(Str(contents.fileEntries[0].data), bytes);

        // Its age file alone: the archive shows itself; a password layer
        // cannot tell without its password.
        AgeLetter age;
        // The bare age file carries no tail, so files can only be seen in the opened bytes, which
        // a password layer keeps hidden until its password is given.
        ReadAgeLetter(letter.file.ageFile, &age);
        KeyOpened bare;
        OpenAgeWithKey(age.binary, ids, &bare);
        ASSERT_EQ(bare.result, OpenResult::kOpened);
        EXPECT_EQ(bare.files, password.empty());
    }
    // Words alone stay words, whatever a bare letter's bytes.
    const std::string words = Seal(Chain().chain, "PK just words", "", key.recipient);
    StrongLetter letter;
    ReadStrongLetter(Of(words), &letter);
    KeyOpened opened;
    OpenStrongWithKey(letter, ids, &opened);
    EXPECT_FALSE(opened.files);
    StrongSealRequest request;
    CarryOver(opened, &request);
    EXPECT_EQ(Str(request.letter), "PK just words");
    EXPECT_EQ(request.archive.n, 0);
}

TEST_F(KeyOpening, ABareAgeLetterKeepsItsChainOnlyWhereTheReaderKnowsIt) {
    const Key key(1);
    IdentityFile ids;
    Identities({&key}, &ids);
    const struct {
        const char* name;
        ChainInfo sealedTo;
        const ChainInfo* given;
        bool known;
    } cases[] = {
        {"quicknet", QuicknetChain(), nullptr, true},
        {"a chain the reader was not given", Chain().chain, nullptr, false},
        {"a chain the reader was given", Chain().chain, &Chain().chain, true},
    };
    for (const auto& c : cases) {
        const std::string file = Seal(c.sealedTo, "the letter", "", key.recipient);
        StrongLetter letter;
        ReadStrongLetter(Of(file), &letter);
        AgeLetter age;
        ReadAgeLetter(letter.file.ageFile, &age);
        ASSERT_EQ(age.problem, AgeLetterProblem::kNone) << c.name;
        KeyOpened opened;
        OpenAgeWithKey(age.binary, ids, &opened);
        ASSERT_EQ(opened.result, OpenResult::kOpened) << c.name;
        ResealDefaults defaults;
        // Only an age file is given, so the chain is known only when ChainOfAgeLetter can name it
        // from quicknet or the reader's given chain.
        ResealDefaultsOf(nullptr, &age, c.given, opened, &defaults);
        EXPECT_EQ(defaults.chainKnown, c.known) << c.name;
        if (c.known) {
            EXPECT_TRUE(SameChain(defaults.chain, c.sealedTo)) << c.name;
        }
        // An age file names no relays: drand's public ones serve quicknet
        // alone, so another chain's resealer names its own.
        if (IsQuicknet(c.sealedTo)) {
            ASSERT_EQ(defaults.relayCount, kDefaultRelayCount) << c.name;
            EXPECT_EQ(Str(defaults.relays[0]), kDefaultRelays[0]);
        } else {
            EXPECT_EQ(defaults.relayCount, 0) << c.name;
        }
        // The recovery key comes from the identity that opened the file, whichever chain it was
        // sealed to.
        EXPECT_EQ(ToHex(defaults.recoveryKey, 32), ToHex(key.recipient, 32));
    }
}

TEST_F(Recovery, ANewKeysFileReadsBackAsItsKeyInBothLanguages) {
    const Key key(7);
    for (const KeyFileLanguage language : {KeyFileLanguage::kChinese, KeyFileLanguage::kEnglish}) {
        for (const bool crlf : {false, true}) {
            // The key file is written for each language and each line ending, with the creation
            // time passed in as text.
            ByteSet file = NewKeyFile(key.identity, language, SealingFront::kBuilder, Of("2026-12-14 09:30"), crlf);
            const std::string text = Str(file);
            SCOPED_TRACE(text);
            IdentityFile identities;
            // The new file must read back both as an identity file holding the same identity and
            // as a key file naming the matching recipient.
            ReadIdentityFile(file, &identities);
            ASSERT_EQ(identities.problem, IdentityFileProblem::kNone);
            ASSERT_EQ(identities.count, 1);
            EXPECT_EQ(ToHex(identities.identities.Data(), 32), ToHex(key.identity, 32));
            KeyFileRecipient recipient;
            ReadRecipientOfKeyFile(file, &recipient);
            ASSERT_EQ(recipient.problem, KeyFileProblem::kNone);
            EXPECT_EQ(ToHex(recipient.key, 32), ToHex(key.recipient, 32));
            EXPECT_NE(text.find("2026-12-14 09:30"), std::string::npos) << "when it was made";
            EXPECT_NE(text.find("vesperin.html"), std::string::npos) << "the page first, which comes with the builder";
            EXPECT_NE(text.find("age -d -i"), std::string::npos);
            EXPECT_NE(text.find("# public key: " + key.recipientText), std::string::npos);
            // Counts every LF and those preceded by CR: with crlf each LF must have its CR,
            // otherwise none may.
            size_t lf = 0, crlfs = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                lf += text[i] == '\n';
                crlfs += text[i] == '\n' && i > 0 && text[i - 1] == '\r';
            }
            EXPECT_EQ(crlfs, crlf ? lf : 0u);
        }
    }
}

TEST_F(Recovery, AKeyFilesNameCanNameItsKey) {
    const Key key(7);
    // Without a key the name is fixed, one name for every key.
    EXPECT_STREQ(KeyFileName(KeyFileLanguage::kChinese, nullptr).c_str(),
                 "\xE6\x81\xA2\xE5\xA4\x8D\xE5\xAF\x86\xE9\x92\xA5_\xE8\x87\xAA\xE5\xB7\xB1\xE4\xBF\x9D\xE7\xAE\xA1_"
                 "\xE4\xB8\x8D\xE8\xA6\x81\xE4\xBA\xA4\xE7\xBB\x99\xE6\x94\xB6\xE4\xBF\xA1\xE4\xBA\xBA.txt")
        << "恢复密钥_自己保管_不要交给收信人.txt, the builder's one file per folder";
    // With a key the name ends in the first 12 characters of its recipient text, so two keys'
    // files get different names.
    const std::string named = KeyFileName(KeyFileLanguage::kEnglish, key.recipient).c_str();
    EXPECT_EQ(named, "vesperin-recovery-key_keep-it_never-give-it-to-the-recipient_" + key.recipientText.substr(0, 12) +
                         ".txt");
    EXPECT_NE(std::string(KeyFileName(KeyFileLanguage::kChinese, key.recipient).c_str()),
              std::string(KeyFileName(KeyFileLanguage::kChinese, Key(8).recipient).c_str()));
}

}  // namespace
}  // namespace vesperin
