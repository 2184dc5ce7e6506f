// The strong sealed file and the two ends: sealing reads back, opening
// gives the letter only with the round's signature (and the password), and
// every way a file can be wrong is named.
#include <cstring>
#include <string>
#include <vector>

#include "blst.h"
#include "strong/age_file.h"
#include "strong/age_header.h"
#include "strong/age_scrypt.h"
#include "strong/secrets.h"
#include "strong/sha256_blst.h"
#include "strong/strong_file.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"
#include "strong/x25519.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

bool NoBytes(void*, uint8_t*, int32_t) { return false; }

// The test chain: a key of our own, signing as drand does. Its own key and
// group hash, not test_chain.h's: the pinned files below were sealed to it.
struct TestChain {
    blst_scalar secret;
    ChainInfo chain;
    TestChain() {
        uint8_t ikm[32] = {42};
        blst_keygen(&secret, ikm, sizeof ikm, nullptr, 0);
        blst_p2 key;
        blst_sk_to_pk_in_g2(&key, &secret);
        blst_p2_compress(chain.publicKey, &key);
        chain.genesis = 1700000000;
        chain.period = 3;
        std::memset(chain.groupHash, 0x6a, sizeof chain.groupHash);
        std::memcpy(chain.beaconId, "unit-test", 9);
        chain.beaconIdLength = 9;
        ChainHashOf(chain, chain.hash);
    }
    std::vector<uint8_t> Sign(uint64_t round) const {
        uint8_t identity[32];
        RoundIdentity(round, identity);
        blst_p1 hashed, signature;
        blst_hash_to_g1(&hashed, identity, 32, reinterpret_cast<const byte*>(kSignatureDst), sizeof kSignatureDst - 1,
                        nullptr, 0);
        blst_sign_pk_in_g2(&signature, &hashed, &secret);
        std::vector<uint8_t> out(48);
        blst_p1_compress(out.data(), &signature);
        return out;
    }
};

const TestChain& Chain() {
    static const TestChain chain;
    return chain;
}

std::string ViewerImage() {
    std::string image = "MZ";
    for (int i = 0; i < 300; ++i) image += static_cast<char>(i * 7);
    return image;
}

const std::string kRelays[] = {"http://127.0.0.1:8080", "https://api.drand.sh"};

// A password layer's work factor the sanitizers afford in milliseconds;
// the tests that pin sealing's own (age's) leave the request's default (0).
constexpr int32_t kTestWorkFactor = 10;

class StrongSeal : public BlockBalance {
protected:
    StrongSealed Seal(const std::string& letter, const std::string& password, uint64_t round = 1000,
                      RandomSource random = RandomSource{CountingBytes, nullptr}) {
        image_ = ViewerImage();
        relays_[0] = vesperin::Bytes(kRelays[0]);
        relays_[1] = vesperin::Bytes(kRelays[1]);
        StrongSealRequest request;
        request.letter = vesperin::Bytes(letter);
        request.password = vesperin::Bytes(password);
        request.chain = Chain().chain;
        request.relayCount = 2;
        request.relays = relays_;
        request.round = round;
        request.viewerImage = vesperin::Bytes(image_);
        if (workFactor_ > 0) request.passwordWorkFactor = workFactor_;
        request.fileCount = static_cast<int32_t>(files_.size());
        request.files = files_.empty() ? nullptr : files_.data();
        request.recoveryKey = recoveryKey_;
        if (random.fill == CountingBytes) random.context = &counter_;
        return SealStrong(request, random);
    }

    std::vector<LetterFile> files_;           // beside the letter, if any
    const uint8_t* recoveryKey_ = nullptr;    // the recovery stanza's key, if any
    int32_t workFactor_ = kTestWorkFactor;
    uint8_t counter_ = 0;
    std::string image_;
    BytesRef relays_[2];
};

TEST_F(StrongSeal, OpensWithTheRoundsSignatureLettersOfEverySize) {
    const std::string letters[] = {
        "",
        "好😀\nline two\r\n",
        std::string(65535, 'a'),
        std::string(65536, 'b'),  // one full last chunk
        std::string(65537, 'c'),  // a full chunk and a one-byte last one
        std::string(3 * 65536 + 5, 'd'),
    };
    for (const std::string& letter : letters) {
        const StrongSealed sealed = Seal(letter, "");
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone) << letter.size();
        StrongLetter read;
        ReadStrongLetter(sealed.file, &read);
        ASSERT_EQ(read.problem, StrongFileProblem::kNone);
        EXPECT_EQ(read.round, 1000u);
        EXPECT_FALSE(read.file.tail.password);
        EXPECT_EQ(Str(ByteSet::FromBytes(read.file.viewerImage.p, read.file.viewerImage.n)), ViewerImage());
        const Opened opened = OpenStrongLetter(read, Chain().Sign(1000).data(), BytesRef());
        ASSERT_EQ(opened.result, OpenResult::kOpened) << letter.size();
        EXPECT_EQ(Str(opened.plain), letter);
        EXPECT_EQ(OpenStrongLetter(read, Chain().Sign(999).data(), BytesRef()).result, OpenResult::kDamaged);
    }
}

// An empty letter is sealed with its final chunk: an empty chunk and its tag.
// Every copy of the letter or password the core makes is wiped before its
// block goes back, sealing (whose read-back opens what it wrote) and
// opening alike; the caller wipes the letter it is handed.
TEST_F(StrongSeal, NoBlockGoesBackHoldingTheLetterOrThePassword) {
    const std::string letter = "the card's code is 4711, kept in the blue book" + std::string(70000, '.');
    const std::string password = "sesame, open wide";
    const struct {
        const std::string* needle;
        bool withPassword;
    } cases[] = {{&letter, false}, {&letter, true}, {&password, true}};
    for (const auto& c : cases) {
        const std::string mark = c.needle->substr(0, 17);
        const bool withPassword = c.withPassword;
        {
            SCOPED_TRACE(mark + (withPassword ? ", with a password" : ", without"));
            native::WatchReleasedBlocksFor(mark.data(), static_cast<int32_t>(mark.size()));
            {
                StrongSealed sealed = Seal(letter, withPassword ? password : "");
                ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
                StrongLetter read;
                ReadStrongLetter(sealed.file, &read);
                Opened opened = OpenStrongLetter(read, Chain().Sign(1000).data(), vesperin::Bytes(password));
                ASSERT_EQ(opened.result, OpenResult::kOpened);
                EXPECT_EQ(Str(opened.plain), letter);
                WipeBytes(opened.plain.MutableData(), opened.plain.Length());
            }
            EXPECT_EQ(native::ReleasedBlocksHoldingTheNeedle(), 0);
            native::WatchReleasedBlocksFor(nullptr, 0);
        }
    }
}

TEST_F(StrongSeal, WritesTheEmptyLettersFinalChunk) {
    const StrongSealed sealed = Seal("", "");
    StrongLetter read;
    ReadStrongLetter(sealed.file, &read);
    AgeHeader header;
    ReadAgeHeader(read.file.ageFile, &header);
    ASSERT_EQ(header.problem, AgeHeaderProblem::kNone);
    EXPECT_EQ(read.file.ageFile.n - header.payloadStart, 16 + 16);  // nonce, then the empty chunk's tag
}

TEST_F(StrongSeal, APasswordIsAScryptLayerThatOnlyItOpens) {
    workFactor_ = 0;  // sealing's own, age's
    for (const std::string& letter : {std::string("the code is 4711"), std::string()}) {
        const StrongSealed sealed = Seal(letter, " \xE3\x80\x80pass word ");
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
        StrongLetter read;
        ReadStrongLetter(sealed.file, &read);
        ASSERT_EQ(read.problem, StrongFileProblem::kNone);
        EXPECT_TRUE(read.file.tail.password);
        const std::vector<uint8_t> signature = Chain().Sign(1000);
        // Each try costs a scrypt at the work factor age writes.
        const struct {
            std::string typed;
            OpenResult result;
        } tries[] = {
            {"\xE3\x80\x80 pass word\xE3\x80\x80", OpenResult::kOpened},  // blanks around it do not count
            {"pass  word", OpenResult::kWrongPassword},
            {"  ", OpenResult::kWrongPassword},
        };
        for (const auto& t : tries) {
            if (letter.empty() && t.result != OpenResult::kOpened) continue;
            const Opened opened = OpenStrongLetter(read, signature.data(), vesperin::Bytes(t.typed));
            EXPECT_EQ(opened.result, t.result) << t.typed;
            EXPECT_EQ(Str(opened.plain), t.result == OpenResult::kOpened ? letter : "") << t.typed;
        }
    }
}

// A bare age file (what `export` gives) does not say whether a password
// layer is inside: its tlock layer's plain text does.
TEST_F(StrongSeal, ABareAgeFilesPlainTextShowsItsPasswordLayer) {
    const std::vector<uint8_t> signature = Chain().Sign(1000);
    const struct {
        std::string letter;
        std::string password;
        bool layer;
    } cases[] = {
        {"the code is 4711", "pass word", true},
        {"the code is 4711", "", false},
        {"age-encryption.org/v1\n-> scrypt not really\n", "", false},  // a letter that only starts like one
    };
    for (const auto& c : cases) {
        const StrongSealed sealed = Seal(c.letter, c.password);
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone);
        StrongLetter read;
        ReadStrongLetter(sealed.file, &read);
        const Opened outer = OpenTlockAgeFile(read.file.ageFile, signature.data());
        ASSERT_EQ(outer.result, OpenResult::kOpened);
        EXPECT_EQ(IsPasswordLayer(outer.plain), c.layer) << c.letter;
        if (!c.layer) {
            EXPECT_EQ(Str(outer.plain), c.letter);
            continue;
        }
        EXPECT_EQ(OpenPasswordLayer(outer.plain, vesperin::Bytes("pass wort")).result, OpenResult::kWrongPassword);
        const Opened inner = OpenPasswordLayer(outer.plain, vesperin::Bytes(" pass word "));
        ASSERT_EQ(inner.result, OpenResult::kOpened);
        EXPECT_EQ(Str(inner.plain), c.letter);
    }
}

TEST_F(StrongSeal, APasswordOfBlanksIsNoPassword) {
    const StrongSealed sealed = Seal("open", " \xE3\x80\x80 ");
    StrongLetter read;
    ReadStrongLetter(sealed.file, &read);
    EXPECT_FALSE(read.file.tail.password);
    EXPECT_EQ(Str(OpenStrongLetter(read, Chain().Sign(1000).data(), BytesRef()).plain), "open");
}

TEST_F(StrongSeal, AnyChangedByteOfTheAgeFileIsDamageNeverALetter) {
    const StrongSealed sealed = Seal("secret", "");
    const std::string file = Str(sealed.file);
    StrongLetter whole;
    ReadStrongLetter(sealed.file, &whole);
    const int32_t start = static_cast<int32_t>(whole.file.ageFile.p - sealed.file.Data());
    for (int32_t i = start; i < start + whole.file.ageFile.n; i += 3) {
        std::string changed = file;
        changed[i] = static_cast<char>(changed[i] ^ 0x20);
        StrongLetter read;
        ReadStrongLetter(vesperin::Bytes(changed), &read);
        const Opened opened = OpenStrongLetter(read, Chain().Sign(1000).data(), BytesRef());
        EXPECT_EQ(opened.result, OpenResult::kDamaged) << i;
        EXPECT_EQ(opened.plain.Length(), 0) << i;
    }
}

TEST_F(StrongSeal, RefusesWhatItCannotSealAsGiven) {
    const struct {
        std::string letter, password;
        StrongSealProblem problem;
    } cases[] = {
        {"\xff", "", StrongSealProblem::kLetterNotUtf8},
        {"\xc0\xaf", "", StrongSealProblem::kLetterNotUtf8},          // overlong "/"
        {"\xed\xa0\x80", "", StrongSealProblem::kLetterNotUtf8},      // a surrogate
        {"\xf4\x90\x80\x80", "", StrongSealProblem::kLetterNotUtf8},  // past U+10FFFF
        {"ab\xe4\xbd", "", StrongSealProblem::kLetterNotUtf8},        // cut short
        {std::string("a\0b", 3), "", StrongSealProblem::kLetterHasZero},
        {std::string(kStrongLetterMaxBytes + 1, 'x'), "", StrongSealProblem::kLetterTooLong},
        {"ok", "\xfe", StrongSealProblem::kPasswordNotUtf8},
    };
    for (const auto& c : cases) {
        const StrongSealed sealed = Seal(c.letter, c.password);
        EXPECT_EQ(sealed.problem, c.problem) << c.letter.size();
        EXPECT_EQ(sealed.file.Length(), 0);
    }
    EXPECT_EQ(Seal("ok", "", 0).problem, StrongSealProblem::kBadRound);
}

// No random bytes from the system: no file, never one sealed with weak keys.
TEST_F(StrongSeal, FailsLoudlyWithoutRandomness) {
    const StrongSealed sealed = Seal("letter", "", 1000, RandomSource{NoBytes, nullptr});
    EXPECT_EQ(sealed.problem, StrongSealProblem::kNoRandomness);
    EXPECT_EQ(sealed.file.Length(), 0);
    EXPECT_EQ(Seal("letter", "", 1000, RandomSource{nullptr, nullptr}).problem, StrongSealProblem::kNoRandomness);
}

TEST_F(StrongSeal, TheSystemsRandomnessDiffersEveryTime) {
    uint8_t a[32] = {}, b[32] = {};
    const RandomSource system = SystemRandom();
    ASSERT_TRUE(system.fill(system.context, a, 32));
    ASSERT_TRUE(system.fill(system.context, b, 32));
    EXPECT_NE(ToHex(a, 32), ToHex(b, 32));
    EXPECT_EQ(Seal("x", "", 1000, system).problem, StrongSealProblem::kNone);
}

std::string ChainHex() { return ToHex(Chain().chain.hash, 32); }

TEST_F(StrongSeal, WritesTheTailLineByLine) {
    const StrongSealed sealed = Seal("x", "");
    const std::string file = Str(sealed.file);
    const std::string expected = "vesperin-strong 2\nscheme bls-unchained-g1-rfc9380\nchain " + ChainHex() +
                                 "\npublic-key " + ToHex(Chain().chain.publicKey, 96) +
                                 "\ngenesis 1700000000\nperiod 3\ngroup-hash " + ToHex(std::vector<uint8_t>(32, 0x6a)) +
                                 "\nbeacon-id unit-test\npassword none\nrelay http://127.0.0.1:8080\n"
                                 "relay https://api.drand.sh\n";
    const std::string footer = file.substr(file.size() - 16);
    const uint32_t tailLength = static_cast<uint8_t>(footer[4]) | static_cast<uint8_t>(footer[5]) << 8;
    EXPECT_EQ(footer.substr(8), "VSPSTRG1");
    EXPECT_EQ(tailLength, expected.size());
    EXPECT_EQ(file.substr(file.size() - 16 - expected.size(), expected.size()), expected);
}

// The reader's rejections, each made from a good file by one change.
TEST_F(StrongSeal, TheReaderNamesEveryWayAFileIsWrong) {
    const std::string good = Str(Seal("x", "").file);
    const auto footerAt = [&](const std::string& f) { return f.size() - 16; };
    const auto withTail = [&](const std::string& from, const std::string& to) {
        const size_t at = good.find(from, footerAt(good) - 600);
        EXPECT_NE(at, std::string::npos) << from;
        return WithTailBytesReplaced(good, at, from.size(), to);
    };
    const auto upper = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
        return t;
    };
    const auto flipped = [](std::string t) {
        t[3] = t[3] == '0' ? '1' : '0';
        return t;
    };
    std::string noMagic = good;
    noMagic[noMagic.size() - 1] = '2';
    std::string lengthsPastStart = good;
    lengthsPastStart[lengthsPastStart.size() - 13] = 0x7f;
    std::string noMz = good;
    noMz[0] = 'N';
    std::string zeroAge = good;
    std::memset(&zeroAge[zeroAge.size() - 16], 0, 4);
    std::string cutTail = good.substr(0, good.size() - 17) + good.substr(good.size() - 16);  // the last LF gone
    cutTail[cutTail.size() - 12] = static_cast<char>(cutTail[cutTail.size() - 12] - 1);
    const struct {
        std::string file;
        StrongFileProblem problem;
    } cases[] = {
        {"", StrongFileProblem::kNoFooter},
        {good.substr(0, good.size() - 1), StrongFileProblem::kNoFooter},
        {noMagic, StrongFileProblem::kNoFooter},
        {lengthsPastStart, StrongFileProblem::kLengthsDoNotFit},
        {zeroAge, StrongFileProblem::kLengthsDoNotFit},
        {noMz, StrongFileProblem::kNoViewerImage},
        {good.substr(250), StrongFileProblem::kNoViewerImage},
        {withTail("vesperin-strong 2", "vesperin-strong 4"), StrongFileProblem::kNewerVersion},
        {withTail("vesperin-strong 2", "vesperin-strong 02"), StrongFileProblem::kNotStrongTail},
        {withTail("vesperin-strong 2\n", "vesperin-strong 2\r\n"), StrongFileProblem::kNotStrongTail},
        {withTail("scheme bls-unchained-g1-rfc9380", "scheme bls-unchained-on-g1"), StrongFileProblem::kOtherScheme},
        {withTail("chain " + ChainHex().substr(0, 4), "chain " + upper(ChainHex().substr(0, 4))), StrongFileProblem::kBadChainHash},
        {withTail("public-key ", "public-key 00"), StrongFileProblem::kBadPublicKey},
        {withTail("genesis 1700000000", "genesis 0"), StrongFileProblem::kBadGenesis},
        {withTail("genesis 1700000000", "genesis -1"), StrongFileProblem::kBadGenesis},
        {withTail("genesis 1700000000", "genesis 253402185601"), StrongFileProblem::kBadGenesis},
        {withTail("period 3", "period 3601"), StrongFileProblem::kBadPeriod},
        {withTail("period 3", "period 03"), StrongFileProblem::kBadPeriod},
        {withTail("group-hash 6a6a", "group-hash 6A6A"), StrongFileProblem::kBadGroupHash},
        {withTail("beacon-id unit-test", "beacon-id unit test"), StrongFileProblem::kBadBeaconId},
        {withTail("beacon-id unit-test\n", "beacon-id \n"), StrongFileProblem::kBadBeaconId},
        // Each value the chain hash covers, changed: the chain is not proven.
        {withTail("chain " + ChainHex().substr(0, 4), "chain " + flipped(ChainHex().substr(0, 4))), StrongFileProblem::kChainNotProven},
        {withTail("genesis 1700000000", "genesis 1700000001"), StrongFileProblem::kChainNotProven},
        {withTail("period 3", "period 4"), StrongFileProblem::kChainNotProven},
        {withTail("group-hash 6a6a", "group-hash 6a6b"), StrongFileProblem::kChainNotProven},
        {withTail("beacon-id unit-test", "beacon-id unit-text"), StrongFileProblem::kChainNotProven},
        {withTail("password none", "password None"), StrongFileProblem::kBadPasswordLine},
        {withTail("relay http://127.0.0.1:8080\nrelay https://api.drand.sh\n", ""), StrongFileProblem::kNoRelay},
        {withTail("relay http://127.0.0.1:8080", "relay http://127.0.0.1:8080/"), StrongFileProblem::kBadRelay},
        {withTail("relay https://api.drand.sh\n",
                  "relay https://a\nrelay https://b\nrelay https://c\nrelay https://d\nrelay https://e\n"
                  "relay https://f\nrelay https://g\nrelay https://h\n"),
         StrongFileProblem::kTooManyRelays},
        {withTail("relay https://api.drand.sh\n", "relay https://api.drand.sh\nnote hello\n"), StrongFileProblem::kUnknownLine},
        {cutTail, StrongFileProblem::kUnknownLine},
    };
    for (const auto& c : cases) {
        StrongLetter read;
        ReadStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.problem)) << c.file.size();
    }
}

TEST_F(StrongSeal, TheLockMustBeForTheTailsChain) {
    // A file whose tlock stanza names another chain than its tail.
    const std::string good = Str(Seal("x", "").file);
    std::string other = good;
    const size_t at = other.find(ChainHex());  // first: the stanza, in the age file
    ASSERT_NE(at, std::string::npos);
    other[at] = other[at] == 'd' ? 'e' : 'd';
    StrongLetter read;
    ReadStrongLetter(vesperin::Bytes(other), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kBadLock);
}

// `file` with `from` replaced by `to` once in its age file, and the
// footer's age length moved to match.
std::string WithAge(const std::string& file, const std::string& from, const std::string& to) {
    std::string f = file;
    const size_t at = f.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return f;
    f.replace(at, from.size(), to);
    const size_t footer = f.size() - 16;
    uint32_t age = 0;
    for (int i = 3; i >= 0; --i) age = age << 8 | static_cast<uint8_t>(f[footer + i]);
    age = static_cast<uint32_t>(age + to.size() - from.size());
    for (int i = 0; i < 4; ++i) f[footer + i] = static_cast<char>(age >> (8 * i));
    return f;
}

// The tail as version 1 wrote it: no group hash, no beacon id.
std::string AsVersion1(const std::string& file) {
    std::string f = file;
    const size_t tail = f.size() - 16 - (static_cast<uint8_t>(f[f.size() - 12]) | static_cast<uint8_t>(f[f.size() - 11]) << 8);
    const size_t group = f.find("group-hash ", tail);
    const size_t password = f.find("password ", tail);
    if (group == std::string::npos || password == std::string::npos) return std::string();
    f.erase(group, password - group);
    f.replace(tail, 17, "vesperin-strong 1");
    const uint32_t newTail = static_cast<uint32_t>(f.size() - 16 - tail);
    f[f.size() - 12] = static_cast<char>(newTail & 0xff);
    f[f.size() - 11] = static_cast<char>(newTail >> 8);
    return f;
}

TEST_F(StrongSeal, TheChainIsProvenByItsValues) {
    const std::string quicknetHash = ToHex(QuicknetChain().hash, 32);
    // Sealed to quicknet, in the version 1 form: read as quicknet.
    StrongSealRequest request;
    const std::string image = ViewerImage(), letter = "x";
    const BytesRef relay = vesperin::Bytes(kRelays[0]);
    request.letter = vesperin::Bytes(letter);
    request.password = BytesRef();
    request.chain = QuicknetChain();
    request.relayCount = 1;
    request.relays = &relay;
    request.round = 12040883;
    request.viewerImage = vesperin::Bytes(image);
    const std::string quicknet = Str(SealStrong(request, RandomSource{CountingBytes, &counter_}).file);
    ASSERT_FALSE(quicknet.empty());
    const std::string quicknetV1 = AsVersion1(quicknet);
    StrongLetter read;
    for (const std::string* file : {&quicknet, &quicknetV1}) {
        ReadStrongLetter(vesperin::Bytes(*file), &read);
        EXPECT_EQ(read.problem, StrongFileProblem::kNone);
        EXPECT_TRUE(IsQuicknet(read.file.tail.chain));
        EXPECT_EQ(read.round, 12040883u);
    }
    // The test chain's key and values under quicknet's hash, in the lock and
    // the tail: it would open with the test chain's signatures, so it is
    // refused, in either form of the tail.
    std::string forged = Str(Seal("x", "").file);
    for (size_t at; (at = forged.find(ChainHex())) != std::string::npos;) forged.replace(at, 64, quicknetHash);
    ReadStrongLetter(vesperin::Bytes(forged), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kChainNotProven);
    ReadStrongLetter(vesperin::Bytes(AsVersion1(forged)), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kChainNotProven);
    // A version 1 tail of another chain, even one whose hash follows: refused.
    ReadStrongLetter(vesperin::Bytes(AsVersion1(Str(Seal("x", "").file))), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kChainNotProven);
    // A viewer reads only its own build's tails.
    ReadOwnStrongLetter(vesperin::Bytes(quicknetV1), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kEarlierVersion);
    // Quicknet's values in a version 1 tail but another key: refused.
    std::string otherKey = quicknetV1;
    const std::string key = ToHex(QuicknetChain().publicKey, 96);
    otherKey.replace(otherKey.rfind(key), 192, ToHex(Chain().chain.publicKey, 96));
    ReadStrongLetter(vesperin::Bytes(otherKey), &read);
    EXPECT_EQ(read.problem, StrongFileProblem::kChainNotProven);
    // And nobody seals to a chain whose hash does not follow.
    request.chain = Chain().chain;
    std::memcpy(request.chain.hash, QuicknetChain().hash, 32);
    EXPECT_EQ(SealStrong(request, RandomSource{CountingBytes, &counter_}).problem, StrongSealProblem::kBadChain);
}

TEST_F(StrongSeal, AStrongFileHoldsItsTlockStanzaAlone) {
    const std::string good = Str(Seal("x", "").file);
    const std::string stanza = "-> X25519 " + std::string(43, 'A') + "\n" + std::string(43, 'A') + "\n";
    const std::string tlockLine = "-> tlock 1000 " + ChainHex() + "\n";
    const size_t afterTlock = good.find("\n---");  // the MAC line follows the last stanza
    ASSERT_NE(afterTlock, std::string::npos);
    const struct {
        const char* name;
        std::string file;
        StrongFileProblem problem;
    } cases[] = {
        {"another stanza after the lock", WithAge(good, "\n--- ", "\n" + stanza.substr(0, stanza.size() - 1) + "\n--- "),
         StrongFileProblem::kOtherStanzas},
        {"another stanza before the lock", WithAge(good, tlockLine, stanza + tlockLine), StrongFileProblem::kOtherStanzas},
        {"a second tlock stanza", WithAge(good, tlockLine, tlockLine + "AAAA\n" + tlockLine), StrongFileProblem::kBadLock},
        {"a round after the calendar", WithAge(good, "-> tlock 1000 ", "-> tlock 99999999999 "),
         StrongFileProblem::kRoundTooLate},
    };
    for (const auto& c : cases) {
        StrongLetter read;
        ReadStrongLetter(vesperin::Bytes(c.file), &read);
        EXPECT_EQ(static_cast<int>(read.problem), static_cast<int>(c.problem)) << c.name;
    }
}

std::string Sha256Hex(BytesRef bytes) {
    uint8_t digest[32];
    Sha256(bytes, digest);
    return ToHex(digest, 32);
}

// Sealing with pinned random bytes gives these files byte for byte (their
// SHA-256 here): sealed files keep their format while the code that writes
// them moves. A password layer is sealed at the work factor age writes.
TEST_F(StrongSeal, PinnedRandomBytesSealTheSameFilesByteForByte) {
    workFactor_ = 0;  // sealing's own, age's
    const struct {
        const char* what;
        std::string letter, password;
        const char* sha256;
    } cases[] = {
        {"a short letter", "the code is 4711", "", "1e6f9bbc7c2492de3dea97107c5657265f366b76070ad9a05af382eafff2d0ad"},
        {"an empty letter", "", "", "a73a08b34a9fef235db2572eb707164477eb31c0f73e0dae9693a7bc2ac616be"},
        {"two chunks", std::string(65537, 'c'), "", "e1721cd49e6cd2177a5e04b984f9d2322aeeef4052a56d9f507bab6000fe656d"},
        {"a password layer", "the code is 4711", "pass word",
         "af098be55dd3e5a676b15bdda8bf4a6f9e5bc77fb172db8e6e86952033f700e6"},
    };
    for (const auto& c : cases) {
        counter_ = 0;
        const StrongSealed sealed = Seal(c.letter, c.password);
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone) << c.what;
        EXPECT_EQ(Sha256Hex(sealed.file), c.sha256) << c.what;
    }
}

// The same for letters with files and with a recovery key: the archive is
// written into the sealed file and sealed where it lies, layer by layer,
// and the bytes are those the letter's layers gave when each was a copy of
// its own. A file of 70,000 bytes takes the archive over a chunk's end.
TEST_F(StrongSeal, PinnedRandomBytesSealTheSameLettersWithFilesByteForByte) {
    workFactor_ = 0;
    std::string photo(70000, '\0');
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>(i * 31 + i / 256);
    const std::string note = "a recording's notes";
    const std::string photoName = "\xE5\x85\xA8\xE5\xAE\xB6\xE7\xA6\x8F.jpg", noteName = "notes.txt";
    const std::vector<LetterFile> files = {
        LetterFile{vesperin::Bytes(photoName), vesperin::Bytes(photo), 0x5A210000},
        LetterFile{vesperin::Bytes(noteName), vesperin::Bytes(note), ZipEntryInfo().modified},
    };
    uint8_t secret[kX25519Bytes], recipient[kX25519Bytes];
    for (int32_t i = 0; i < kX25519Bytes; ++i) secret[i] = static_cast<uint8_t>(0x40 + i);
    X25519Base(secret, recipient);
    const struct {
        const char* what;
        bool files, password, recovery;
        const char* sha256;
    } cases[] = {
        {"files", true, false, false, "09fdfaae8d5ab7a72fcf6008ea3915e0ae826fb34eb770ebb9b3ac7b55833fad"},
        {"files and a password", true, true, false, "6039f3b74402022540860cef1f3d4617b3c8a3d00d041e780f7b67e29f7b5f27"},
        {"files and a recovery key", true, false, true, "85691245aa86b49d164730f5a36206e208526a33681329f57dd8ba79f6294037"},
        {"files, a password and a recovery key", true, true, true, "791aca992d0eb15c14bc28ac51c9fb8e9fb2129d8a53ef010387d002eef2431f"},
        {"words and a recovery key", false, false, true, "f5ecb7d36258de70c2f8ccbadaa02115b4e9d3d9605d2f9d948d362997dd211d"},
    };
    for (const auto& c : cases) {
        counter_ = 0;
        files_ = c.files ? files : std::vector<LetterFile>();
        recoveryKey_ = c.recovery ? recipient : nullptr;
        const StrongSealed sealed = Seal("to be opened with the photos", c.password ? "pass word" : "");
        ASSERT_EQ(sealed.problem, StrongSealProblem::kNone)
            << c.what << ": files " << static_cast<int>(sealed.files) << ", file " << sealed.badFile;
        EXPECT_EQ(Sha256Hex(sealed.file), c.sha256) << c.what;
    }
}

// A password layer alone (the scrypt stanza sealed as an age file), at work
// factors of one and two digits: the stanza line "scrypt <salt> <logN>" and
// the whole age file, byte for byte. The random bytes are the file key, the
// salt and the nonce, in the order sealing draws them.
TEST_F(StrongSeal, PinnedRandomBytesSealTheSamePasswordLayers) {
    uint8_t random[48];
    for (int32_t i = 0; i < 48; ++i) random[i] = static_cast<uint8_t>(0xA0 + i);
    const uint8_t* fileKey = random;
    const struct {
        int32_t logN;
        const char* line;
        const char* sha256;
    } cases[] = {
        {1, "scrypt sLGys7S1tre4ubq7vL2+vw 1", "91e6be58bc746fa05332554daf7e78bbcf1e99ce8226b528a01297146ece743a"},
        {9, "scrypt sLGys7S1tre4ubq7vL2+vw 9", "629e663a6016d1672966e11f2207886ef8ed0bdfb211ae2db8f5c2289f79104c"},
        {10, "scrypt sLGys7S1tre4ubq7vL2+vw 10", "850dcf50e703f9e752db93416d6f9b66556d109a4b49c0defc9c2f396c19a615"},
    };
    for (const auto& c : cases) {
        WrappedStanza stanza;
        ASSERT_TRUE(WrapScrypt(vesperin::Bytes("pass"), random + 16, c.logN, fileKey, &stanza));
        const AgeStanzaToWrite stanzas[] = {stanza};
        const ByteSet file = SealAgeFile(stanzas, 1, fileKey, random + 32, vesperin::Bytes("a letter"));
        const std::string text = Str(file);
        const size_t start = text.find("-> ") + 3;
        EXPECT_EQ(text.substr(start, text.find('\n', start) - start), c.line) << c.logN;
        EXPECT_EQ(Sha256Hex(file), c.sha256) << c.logN;
    }
}

TEST(RelayUrl, TakesWhatARelayAddressIs) {
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"https://api.drand.sh", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:1/drand/relay", true},
        {"http://[::1]:9000", true},
        {"https://drand.cloudflare.com", true},
        {"https://api.drand.sh/", false},         // a trailing slash
        {"ftp://api.drand.sh", false},
        {"HTTPS://api.drand.sh", false},
        {"https://", false},
        {"https://:80", false},
        {"https://a:0", false},
        {"https://a:65536", false},
        {"https://a:123456", false},
        {"https://a b", false},
        {"https://a/b c", false},
        {"https://a/?x=1", false},
        {"https://a#x", false},
        {"https://user@a", false},
        {"https://a\\b", false},
        {"https://a/\xe5\xa5\xbd", false},
        {"http://[::1", false},
        {"http://[]", false},
        {"https://" + std::string(192, 'a'), true},   // 200 bytes
        {"https://" + std::string(193, 'a'), false},  // 201
    };
    for (const auto& c : cases) EXPECT_EQ(IsRelayUrl(vesperin::Bytes(c.url)), c.ok) << c.url;
}

}  // namespace
}  // namespace vesperin
