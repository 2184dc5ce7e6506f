// X25519 against RFC 7748 (section 5.2's vectors and its iterated one at 1
// and 1,000 iterations, section 6.1's exchange) and Project Wycheproof's
// vectors (third_party/wycheproof/x25519_test.json), whose small-order
// points the age recipient must refuse.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "age_test_files.h"
#include "strong/age_header.h"
#include "strong/age_x25519.h"
#include "strong/chacha20poly1305.h"
#include "strong/encoding.h"
#include "strong/hmac.h"
#include "strong/x25519.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

std::vector<uint8_t> X25519Of(const std::vector<uint8_t>& scalar, const std::vector<uint8_t>& point) {
    std::vector<uint8_t> out(32);
    X25519(scalar.data(), point.data(), out.data());
    return out;
}

TEST(X25519, MatchesRfc7748Section5Vectors) {
    const struct {
        const char* scalar;
        const char* point;
        const char* out;
    } cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        // The point's top bit is set: it is ignored, as the RFC says.
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(X25519Of(FromHex(c.scalar), FromHex(c.point))), c.out) << c.scalar;
}

// k = u = 9; each iteration k, u = X25519(k, u), k.
std::string Iterated(int iterations) {
    std::vector<uint8_t> k(32), u(32);
    k[0] = u[0] = 9;
    for (int i = 0; i < iterations; ++i) {
        std::vector<uint8_t> next = X25519Of(k, u);
        u = k;
        k = next;
    }
    return ToHex(k);
}

TEST(X25519, MatchesRfc7748IteratedVectors) {
    EXPECT_EQ(Iterated(1), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    EXPECT_EQ(Iterated(1000), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// Minutes under the sanitizers: run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*Million*'.
TEST(X25519, DISABLED_MatchesRfc7748IteratedVectorAtAMillion) {
    EXPECT_EQ(Iterated(1000000), "7c3911e0ab2586fd864497297e575e6f3bc601c0883c30df5f4dd2d24f665424");
}

TEST(X25519, MatchesRfc7748Section6Exchange) {
    const std::vector<uint8_t> alice = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const std::vector<uint8_t> bob = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    std::vector<uint8_t> alicePublic(32), bobPublic(32);
    X25519Base(alice.data(), alicePublic.data());
    X25519Base(bob.data(), bobPublic.data());
    EXPECT_EQ(ToHex(alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(ToHex(X25519Of(alice, bobPublic)), shared);
    EXPECT_EQ(ToHex(X25519Of(bob, alicePublic)), shared);
}

// The X25519 stanza a header reader gives for a share and a body.
struct ReadStanza {
    ByteSet file;
    AgeHeader header;
};
void ReadOneStanza(const std::vector<uint8_t>& share, const std::vector<uint8_t>& body, ReadStanza* out) {
    std::string line = "X25519 " + std::string(static_cast<size_t>(Base64Length(32, false)), ' ');
    Base64Encode(Bytes(share), false, line.data() + 7);
    const uint8_t anyKey[kAgeFileKeyBytes] = {7};
    const AgeStanzaToWrite stanza(vesperin::Bytes(line), Bytes(body));
    out->file = WriteAgeHeader(&stanza, 1, anyKey);
    ReadAgeHeader(out->file, &out->header);
    ASSERT_EQ(out->header.problem, AgeHeaderProblem::kNone);
}

// Every vector is valid or acceptable: X25519 gives the shared secret it
// names. Those whose shared secret is zero (flagged ZeroSharedSecret) must
// be refused by the age recipient both ways: no wrap for such a recipient,
// and a stanza with such a share is malformed. Every other one wraps a file
// key that opens under the key the format derives from the vector's secret,
// and as a share it reads as some other recipient's stanza, not a malformed one.
TEST(X25519, WycheproofVectorsEndAsTheySay) {
    std::ifstream in(std::string(VESPERIN_WYCHEPROOF_DIR) + "/x25519_test.json");
    ASSERT_TRUE(in.good()) << VESPERIN_WYCHEPROOF_DIR << "/x25519_test.json";
    const nlohmann::json all = nlohmann::json::parse(in);
    const uint8_t fileKey[kAgeFileKeyBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    std::map<std::string, int> perFlag;
    int total = 0, zeroRefused = 0, accepted = 0;
    for (const auto& group : all["testGroups"]) {
        ASSERT_EQ(group["curve"], "curve25519");
        for (const auto& t : group["tests"]) {
            const std::string id = "tcId " + std::to_string(t["tcId"].get<int>());
            const std::string result = t["result"];
            ASSERT_TRUE(result == "valid" || result == "acceptable") << id << ": " << result;
            bool zero = false;
            for (const auto& flag : t["flags"]) {
                ++perFlag[flag.get<std::string>()];
                zero = zero || flag == "ZeroSharedSecret";
            }
            ++total;
            const std::vector<uint8_t> priv = FromHex(t["private"].get<std::string>()), pub = FromHex(t["public"].get<std::string>());
            const std::vector<uint8_t> shared = X25519Of(priv, pub);
            EXPECT_EQ(ToHex(shared), t["shared"].get<std::string>()) << id;
            EXPECT_EQ(IsAllZeroX25519(shared.data()), zero) << id;

            WrappedStanza stanza;
            const bool wrapped = WrapX25519(pub.data(), fileKey, priv.data(), &stanza);
            ReadStanza read;
            ReadOneStanza(pub, std::vector<uint8_t>(kX25519StanzaBodyBytes, 0x5A), &read);
            uint8_t unwrapped[kAgeFileKeyBytes];
            const X25519Unwrap unwrap = UnwrapX25519Stanza(read.header.stanzas[0], priv.data(), unwrapped);
            if (zero) {
                EXPECT_FALSE(wrapped) << id;
                EXPECT_EQ(unwrap, X25519Unwrap::kMalformed) << id;
                zeroRefused += !wrapped && unwrap == X25519Unwrap::kMalformed;
                continue;
            }
            EXPECT_EQ(unwrap, X25519Unwrap::kNotMine) << id;
            ASSERT_TRUE(wrapped) << id;
            // wrap key = HKDF(shared, share || recipient, label), share = the
            // ephemeral secret's public key: the format's own words.
            std::vector<uint8_t> salt(32);
            X25519Base(priv.data(), salt.data());
            salt.insert(salt.end(), pub.begin(), pub.end());
            uint8_t key[32];
            Hkdf(Bytes(shared), Bytes(salt), TextBytes("age-encryption.org/v1/X25519"), key, 32);
            const uint8_t zeroNonce[kAeadNonceBytes] = {};
            uint8_t opened[kAgeFileKeyBytes];
            EXPECT_TRUE(AeadOpen(key, zeroNonce, BytesRef(), BytesRef(stanza.body, kX25519StanzaBodyBytes), opened))
                << id;
            EXPECT_EQ(ToHex(opened, 16), ToHex(fileKey, 16)) << id;
            EXPECT_EQ(LineOf(stanza).substr(0, 7), "X25519 ") << id;
            accepted += 1;
        }
    }
    std::printf("Wycheproof X25519: %d vectors, %d computed and accepted by the age recipient, "
                "%d with a zero shared secret refused by it, 0 skipped\n",
                total, accepted, zeroRefused);
    for (const auto& [flag, count] : perFlag) std::printf("  %-22s %d\n", flag.c_str(), count);
}

}  // namespace
}  // namespace vesperin
