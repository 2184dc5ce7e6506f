// Timelock encryption against the other implementations' published values:
// tlock-js's pinned pairing serialisations (test/crypto/ibe.test.ts, taken
// from the Go implementation), the Go implementation's quicknet file for
// round 12040883 (tlock_test.go, TestDecryptText) with that round's
// published signature, and round trips on a test chain of our own key.
#include <cstring>
#include <string>
#include <vector>

#include "blst.h"
#include "strong/age_armor.h"
#include "strong/age_header.h"
#include "strong/beacon.h"
#include "strong/bls.h"
#include "strong/chain.h"
#include "strong/strong_seal.h"
#include "strong/tlock.h"
#include "age_test_files.h"
#include "primitive_steps.h"
#include "strong_fixture.h"
#include "test_chain.h"

namespace vesperin {
namespace {

// e(G1, G2) as tlock-js and the Go implementation serialise it.
const char kPairingOfGenerators[] =
    "0f41e58663bf08cf068672cbd01a7ec73baca4d72ca93544deff686bfd6df543d48eaa24afe47e1efde449383b67663104c581234d086a99"
    "02249b64728ffd21a189e87935a954051c7cdba7b3872629a4fafc05066245cb9108f0242d0fe3ef03350f55a7aefcd3c31b4fcb6ce5771c"
    "c6a0e9786ab5973320c806ad360829107ba810c5a09ffdd9be2291a0c25a99a211b8b424cd48bf38fcef68083b0b0ec5c81a93b330ee1a67"
    "7d0d15ff7b984e8978ef48881e32fac91b93b47333e2ba5706fba23eb7c5af0d9f80940ca771b6ffd5857baaf222eb95a7d2809d61bfe02e"
    "1bfd1b68ff02f0b8102ae1c2d5d5ab1a19f26337d205fb469cd6bd15c3d5a04dc88784fbb3d0b2dbdea54d43b2b73f2cbb12d58386a8703e"
    "0f948226e47ee89d018107154f25a764bd3c79937a45b84546da634b8f6be14a8061e55cceba478b23f7dacaa35c8ca78beae9624045b4b6"
    "01b2f522473d171391125ba84dc4007cfbf2f8da752f7c74185203fcca589ac719c34dffbbaad8431dad1c1fb597aaa5193502b86edb8857"
    "c273fa075a50512937e0794e1e65a7617c90d8bd66065b1fffe51d7a579973b1315021ec3c19934f1368bb445c7c2d209703f239689ce34c"
    "0378a68e72a6b3b216da0e22a5031b54ddff57309396b38c881c4c849ec23e87089a1c5b46e5110b86750ec6a532348868a84045483c92b7"
    "af5af689452eafabf1a8943e50439f1d59882a98eaa0170f1250ebd871fc0a92a7b2d83168d0d727272d441befa15c503dd8e90ce98db3e7"
    "b6d194f60839c508a84305aaca1789b6";
// Its square, e(G1, G2)^2 = e(2 G1, G2).
const char kPairingSquared[] =
    "079ab7b345eb23c944c957a36a6b74c37537163d4cbf73bad9751de1dd9c68ef72cb21447e259880f72a871c3eda1b0c017f1c95cf79b22b"
    "459599ea57e613e00cb75e35de1f837814a93b443c54241015ac9761f8fb20a44512ff5cfc04ac7f0f6b8b52b2b5d0661cbf232820a257b8"
    "c5594309c01c2a45e64c6a7142301e4fb36e6e16b5a85bd2e437599d103c3ace06d8046c6b3424c4cd2d72ce98d279f2290a28a87e8664cb"
    "0040580d0c485f34df45267f8c215dcbcd862787ab555c7e113286dee21c9c63a458898beb35914dc8daaac453441e7114b21af7b5f47d55"
    "9879d477cf2a9cbd5b40c86becd071280900410bb2751d0a6af0fe175dcf9d864ecaac463c6218745b543f9e06289922434ee446030923a3"
    "e4c4473b4e3b1914081abd33a78d31eb8d4c1bb3baab0529bb7baf1103d848b4cead1a8e0aa7a7b260fbe79c67dbe41ca4d65ba8a54a72b6"
    "1692a61ce5f4d7a093b2c46aa4bca6c4a66cf873d405ebc9c35d8aa639763720177b23beffaf522d5e41d3c5310ea3331409cebef9ef393a"
    "a00f2ac64673675521e8fc8fddaf90976e607e62a740ac59c3dddf95a6de4fba15beb30c43d4e3f803a3734dbeb064bf4bc4a03f945a4921"
    "e49d04ab8d45fd753a28b8fa082616b4b17bbcb685e455ff3bf8f60c3bd32a0c185ef728cf41a1b7b700b7e445f0b372bc29e370bc227d44"
    "3c70ae9dbcf73fee8acedbd317a286a53266562d817269c004fb0f149dd925d2c590a960936763e519c2b62e14c7759f96672cd852194325"
    "904197b0b19c6b528ab33566946af39b";
const char kG1GeneratorCompressed[] =
    "97f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00adb22c6bb";
const char kG2GeneratorUncompressed[] =
    "13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d57e5ac7d055d042b7e024aa2b2f08f0a91"
    "260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd48056c8c121bdb80606c4a02ea734cc32acd2b02bc28b99"
    "cb3e287e85a763af267492ab572e99ab3f370d275cec1da1aaa9075ff05f79be0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a7"
    "6d429a695160d12c923ac9cc3baca289e193548608b82801";

std::vector<uint8_t> G2GeneratorCompressed() {
    std::vector<uint8_t> out(96);
    blst_p2_compress(out.data(), blst_p2_generator());
    return out;
}

std::vector<uint8_t> G1Times(uint8_t k) {
    blst_scalar s{};
    s.b[0] = k;
    blst_p1 p;
    blst_p1_mult(&p, blst_p1_generator(), s.b, 8);
    std::vector<uint8_t> out(48);
    blst_p1_compress(out.data(), &p);
    return out;
}

TEST(TlockPairing, SerialisesAsTheOtherImplementationsHash) {
    uint8_t raw[192];
    blst_p2_serialize(raw, blst_p2_generator());
    ASSERT_EQ(ToHex(raw, 192), kG2GeneratorUncompressed);
    ASSERT_EQ(ToHex(G1Times(1)), kG1GeneratorCompressed);

    uint8_t gt[kGtBytes];
    ASSERT_TRUE(PairPoints(G1Times(1).data(), G2GeneratorCompressed().data(), gt));
    EXPECT_EQ(ToHex(gt, kGtBytes), kPairingOfGenerators);
    uint8_t h2[16];
    TlockHash("IBE-H2", gt, kGtBytes, h2);
    EXPECT_EQ(ToHex(h2, 16), "cb87319f24560b5231579a09ad79f12e");  // 5896da79... in blst's own order

    ASSERT_TRUE(PairPoints(G1Times(2).data(), G2GeneratorCompressed().data(), gt));
    EXPECT_EQ(ToHex(gt, kGtBytes), kPairingSquared);
}

TEST(TlockPairing, RefusesPointsThatDoNotDecode) {
    uint8_t gt[kGtBytes];
    std::vector<uint8_t> g1 = G1Times(1), g2 = G2GeneratorCompressed();
    // x past the field's modulus, with the compressed flag set
    std::vector<uint8_t> badG1(48, 0xff), badG2(96, 0xff);
    badG1[0] = badG2[0] = 0x9f;
    EXPECT_FALSE(PairPoints(badG1.data(), g2.data(), gt));
    EXPECT_FALSE(PairPoints(g1.data(), badG2.data(), gt));
    std::vector<uint8_t> uncompressedFlag = g1;
    uncompressedFlag[0] &= 0x7f;
    EXPECT_FALSE(PairPoints(uncompressedFlag.data(), g2.data(), gt));
}

// The Go implementation's quicknet file and the published signature.
const char kQuicknetFile[] =
    "-----BEGIN AGE ENCRYPTED FILE-----\n"
    "YWdlLWVuY3J5cHRpb24ub3JnL3YxCi0+IHRsb2NrIDEyMDQwODgzIDUyZGI5YmE3\n"
    "MGUwY2MwZjZlYWY3ODAzZGQwNzQ0N2ExZjU0Nzc3MzVmZDNmNjYxNzkyYmE5NDYw\n"
    "MGM4NGU5NzEKa1JjK01NSEUwS005b1V0SmNLTWZGb1JFVzBXN1JQbTNtdzZpVUJ1\n"
    "cGNXVkZkZDJQb1h6U0JrK25TM01BNnBKNwpHZDl3REhmVU5hTldXTWw2cGVia2Jh\n"
    "OUVNZGJDWnBuQVNtOWFIb3hqUitwaGFVT2xoS1ppZGl5ZHBLSStPS2N0CmxvT2ZP\n"
    "SW9KaGtndTVTRnJUOGVVQTJUOGk3aTBwQlBzTDlTWUJUZEJQb28KLS0tIEl6Q1Js\n"
    "WSt1RXp0d21CbEg0cTFVZGNJaW9pS2l0M0c0bHVxNlNjT2w3UUUKDI4cDlPHPgjy\n"
    "UnBmtsw6U2LlKh8iDf0E1PfwDenmKFfQaAGm0WLxdlzP8Q==\n"
    "-----END AGE ENCRYPTED FILE-----";
const char kQuicknetSignature12040883[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b394";

class QuicknetVector : public BlockBalance {};

TEST_F(QuicknetVector, OpensWithTheBuiltInChainAndThePublishedSignature) {
    const Armored armored = ReadArmor(TextBytes(kQuicknetFile));
    ASSERT_EQ(armored.problem, ArmorProblem::kNone);
    AgeHeader header;
    ReadAgeHeader(armored.binary, &header);
    ASSERT_EQ(header.problem, AgeHeaderProblem::kNone);
    const TlockStanza lock = FindTlockStanza(header);
    ASSERT_TRUE(lock.found);
    EXPECT_EQ(lock.round, 12040883u);
    const ChainInfo quicknet = QuicknetChain();
    EXPECT_EQ(ToHex(lock.chainHash, 32), ToHex(quicknet.hash, 32));

    const std::string json = std::string("{\"round\":12040883,\"randomness\":\"00\",\"signature\":\"") +
                             kQuicknetSignature12040883 + "\"}";
    const Beacon beacon = ReadBeacon(vesperin::Bytes(json));
    ASSERT_TRUE(IsGoodBeacon(beacon, quicknet, 12040883));
    const Opened opened = OpenTlockAgeFile(armored.binary, beacon.signature);
    ASSERT_EQ(opened.result, OpenResult::kOpened);
    EXPECT_EQ(Str(opened.plain), "hello world");
}

TEST_F(QuicknetVector, DoesNotOpenWithAnotherRoundsSignatureOrAChangedByte) {
    const Armored armored = ReadArmor(TextBytes(kQuicknetFile));
    const std::vector<uint8_t> signature = FromHex(kQuicknetSignature12040883);
    // A valid signature of the neighbouring round's shape: our own key's.
    const Beacon other = ReadBeacon(TextBytes(
        "{\"round\":12040884,\"signature\":\"929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9"
        "ff13ab289bdb5266b394\"}"));
    EXPECT_FALSE(IsGoodBeacon(other, QuicknetChain(), 12040884));  // signs 12040883, not 12040884
    EXPECT_EQ(OpenTlockAgeFile(armored.binary, G1Times(3).data()).result, OpenResult::kDamaged);

    const std::string binary = Str(armored.binary);
    for (size_t i = 0; i < binary.size(); i += 7) {
        std::string changed = binary;
        changed[i] = static_cast<char>(changed[i] ^ 0x04);
        const Opened opened = OpenTlockAgeFile(vesperin::Bytes(changed), signature.data());
        EXPECT_EQ(opened.result, OpenResult::kDamaged) << i;
        EXPECT_EQ(opened.plain.Length(), 0) << i;
    }
}


// The decryption's check of U by double-and-add agrees with blst's
// constant-time multiplication, which sealing uses, at every kind of scalar.
TEST(TlockPairing, CheckOfUAgreesWithTheSealingsMultiplication) {
    std::vector<std::vector<uint8_t>> scalars;
    for (const char* hex : {"01", "02", "03", "ff", "8000000000000000000000000000000000000000000000000000000000000000",
                            "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000000",  // the order minus 1
                            "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"}) {
        std::vector<uint8_t> s(32 - std::strlen(hex) / 2, 0);
        const std::vector<uint8_t> tail = FromHex(hex);
        s.insert(s.end(), tail.begin(), tail.end());
        scalars.push_back(s);
    }
    for (const std::vector<uint8_t>& s : scalars) {
        uint8_t u[kG2Bytes];
        G2GeneratorTimes(s.data(), u);
        EXPECT_TRUE(IsG2GeneratorTimes(s.data(), u)) << ToHex(s);
        std::vector<uint8_t> next = s;
        next[31] ^= 1;
        EXPECT_FALSE(IsG2GeneratorTimes(next.data(), u)) << ToHex(s);
        u[kG2Bytes - 1] ^= 1;
        EXPECT_FALSE(IsG2GeneratorTimes(s.data(), u)) << ToHex(s);
    }
}

TEST(Tlock, EncryptsToARoundThatOnlyItsSignatureOpens) {
    const TestChain test(1);
    const uint8_t fileKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (uint8_t sigmaByte : {0, 0x5a, 0xff}) {
        uint8_t sigma[16];
        std::memset(sigma, sigmaByte, sizeof sigma);
        uint8_t body[kTlockBodyBytes];
        ASSERT_TRUE(TlockEncrypt(test.chain.publicKey, 77, fileKey, sigma, body));
        uint8_t opened[16] = {};
        ASSERT_TRUE(TlockDecrypt(test.Sign(77).data(), body, opened));
        EXPECT_EQ(ToHex(opened, 16), ToHex(fileKey, 16));
        EXPECT_FALSE(TlockDecrypt(test.Sign(78).data(), body, opened));
        EXPECT_FALSE(TlockDecrypt(TestChain(2).Sign(77).data(), body, opened));
        // U, V and W each carry the proof: a changed bit anywhere fails it.
        for (int32_t at : {0, 50, 95, 96, 111, 112, 127}) {
            uint8_t changed[kTlockBodyBytes];
            std::memcpy(changed, body, sizeof changed);
            changed[at] ^= 0x01;
            EXPECT_FALSE(TlockDecrypt(test.Sign(77).data(), changed, opened)) << at;
        }
    }
}

// The stanza names the round in decimal and the chain in hex, and its body
// opens with the round's signature.
TEST(Tlock, WrapsAStanzaNamingTheRoundAndTheChain) {
    const TestChain test(1);
    const uint8_t fileKey[kAgeFileKeyBytes] = {0xF1, 0x1E};
    const uint8_t sigma[16] = {0x51};
    for (const uint64_t round : {uint64_t{1}, uint64_t{77}, uint64_t{18446744073709551615u}}) {
        WrappedStanza stanza;
        ASSERT_TRUE(WrapTlock(test.chain, round, fileKey, sigma, &stanza));
        EXPECT_EQ(LineOf(stanza), "tlock " + std::to_string(round) + " " + ToHex(test.chain.hash, 32));
        ASSERT_EQ(stanza.bodyLength, kTlockBodyBytes);
        uint8_t opened[kAgeFileKeyBytes];
        if (round == 77) {
            ASSERT_TRUE(TlockDecrypt(test.Sign(77).data(), stanza.body, opened));
            EXPECT_EQ(ToHex(opened, 16), ToHex(fileKey, 16));
        }
    }
}

}  // namespace
}  // namespace vesperin
