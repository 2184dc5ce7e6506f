// Chains and beacons: the round of a moment at the edges (never a second
// early), round times that would overflow, drand's /info and beacon
// answers read strictly, and only verifying signatures believed.
#include <cstring>
#include <string>
#include <vector>

#include "strong/beacon.h"
#include "strong/chain.h"
#include "strong/sha256_blst.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

// quicknet's hash is drand's chain-info digest of its period, genesis,
// key, group hash ("genesis_seed") and beacon id: the built-in
// values hang together as drand published them.
TEST(Quicknet, BuiltInInfoIsDrandsOwn) {
    const ChainInfo q = QuicknetChain();
    EXPECT_EQ(q.genesis, 1692803367);
    EXPECT_EQ(q.period, 3);
    EXPECT_TRUE(IsG2PublicKey(q.publicKey));
    std::string input;
    const uint32_t period = 3;
    for (int i = 3; i >= 0; --i) input += static_cast<char>(period >> (8 * i));
    for (int i = 7; i >= 0; --i) input += static_cast<char>(static_cast<uint64_t>(q.genesis) >> (8 * i));
    input.append(reinterpret_cast<const char*>(q.publicKey), 96);
    input += StrOf(FromHex("f477d5c89f21a17c863a7f937c6a6d15859414d2be09cd448d4279af331c5d3e"));
    input += "quicknet";
    uint8_t digest[32];
    Sha256(vesperin::Bytes(input), digest);
    EXPECT_EQ(ToHex(digest, 32), ToHex(q.hash, 32));
    // The rule every reader applies gives the same digest.
    ChainHashOf(q, digest);
    EXPECT_EQ(ToHex(digest, 32), ToHex(q.hash, 32));
    EXPECT_TRUE(IsProvenChain(q));
    EXPECT_TRUE(IsQuicknet(q));
}

// A chain is proven only when its hash follows from every value the hash
// covers: quicknet's hash beside any other value is refused.
TEST(ProvenChain, EveryValueTheHashCoversCounts) {
    const struct {
        const char* name;
        void (*change)(ChainInfo*);
    } cases[] = {
        {"another genesis", [](ChainInfo* c) { c->genesis += 1; }},
        {"another period", [](ChainInfo* c) { c->period = 30; }},
        {"another key", [](ChainInfo* c) { c->publicKey[5] ^= 1; }},
        {"another group hash", [](ChainInfo* c) { c->groupHash[0] ^= 1; }},
        {"another beacon id", [](ChainInfo* c) { c->beaconId[0] = 'Q'; }},
        {"the default beacon id", [](ChainInfo* c) { std::memcpy(c->beaconId, "default", 7); c->beaconIdLength = 7; }},
        {"a beacon id with a blank", [](ChainInfo* c) { c->beaconId[2] = ' '; }},
        {"an empty beacon id", [](ChainInfo* c) { c->beaconIdLength = 0; }},
        {"a genesis after the calendar", [](ChainInfo* c) { c->genesis = kLatestRoundTime + 1; }},
        {"genesis 0", [](ChainInfo* c) { c->genesis = 0; }},
        {"period 0", [](ChainInfo* c) { c->period = 0; }},
    };
    for (const auto& x : cases) {
        ChainInfo c = QuicknetChain();
        x.change(&c);
        EXPECT_FALSE(IsProvenChain(c)) << x.name;
        EXPECT_FALSE(IsQuicknet(c)) << x.name;
    }
    // "default" is not hashed, so a chain of that id hashes as one without.
    ChainInfo d = QuicknetChain();
    std::memcpy(d.beaconId, "default", 7);
    d.beaconIdLength = 7;
    ChainHashOf(d, d.hash);
    EXPECT_TRUE(IsProvenChain(d));
}

// The calendar's last moment, as the viewers show it, is the bound.
TEST(ProvenChain, TheLatestRoundTimeIsTheCalendarsLastDayOnTheViewersClock) {
    EXPECT_EQ(kLatestRoundTime, 253402300800 - 86400 - 8 * 3600);  // 9999-12-31 00:00:00 GMT+8
}

TEST(RoundAt, IsTheFirstRoundAtOrAfterTheMoment) {
    ChainInfo c = QuicknetChain();
    const int64_t g = c.genesis;
    const struct {
        int64_t moment;
        uint64_t round;
    } cases[] = {
        {INT64_MIN, 1}, {0, 1}, {g - 1, 1}, {g, 1},  // round 1 is at genesis
        {g + 1, 2},     {g + 2, 2}, {g + 3, 2},      // round 2 at g + 3: never a second early
        {g + 4, 3},     {g + 6, 3},
        {1692803367 + 3 * 12040882, 12040883},       // the Go vector's round, at its time
        {1692803367 + 3 * 12040882 - 1, 12040883},
        {1692803367 + 3 * 12040882 + 1, 12040884},
        {INT64_MAX, static_cast<uint64_t>((INT64_MAX - g) / 3 + 1 + 1)},
    };
    for (const auto& x : cases) {
        const uint64_t round = RoundAt(c, x.moment);
        EXPECT_EQ(round, x.round) << x.moment;
        int64_t time = 0;
        if (RoundTime(c, round, &time)) {
            EXPECT_GE(time, x.moment) << x.moment;             // not early
            if (round > 1) {
                int64_t before = 0;
                ASSERT_TRUE(RoundTime(c, round - 1, &before));
                EXPECT_LT(before, x.moment) << x.moment;       // the first such round
            }
        }
    }
    c.period = 3600;
    EXPECT_EQ(RoundAt(c, g + 3600), 2u);
    EXPECT_EQ(RoundAt(c, g + 3601), 3u);
    c.period = 1;
    EXPECT_EQ(RoundAt(c, INT64_MAX), static_cast<uint64_t>(INT64_MAX - g) + 1);
}

TEST(RoundTime, RefusesRoundZeroAndTimesPastTheCalendar) {
    const ChainInfo c = QuicknetChain();
    int64_t t = 0;
    EXPECT_FALSE(RoundTime(c, 0, &t));
    ASSERT_TRUE(RoundTime(c, 1, &t));
    EXPECT_EQ(t, c.genesis);
    const uint64_t last = static_cast<uint64_t>((kLatestRoundTime - c.genesis) / 3) + 1;
    ASSERT_TRUE(RoundTime(c, last, &t));
    EXPECT_LE(kLatestRoundTime - t, 2);
    EXPECT_FALSE(RoundTime(c, last + 1, &t));
    EXPECT_FALSE(RoundTime(c, UINT64_MAX, &t));
    ChainInfo late = c;
    late.genesis = kLatestRoundTime + 1;
    EXPECT_FALSE(RoundTime(late, 1, &t)) << "a genesis after the calendar has no round";
}

TEST(RoundTime, IsExactUpToTheLastRoundOfEveryPeriod) {
    // The product of round and period is taken in two halves of 32 bits:
    // at the shortest period the last round whose time the calendar holds
    // lies far above 2^32.
    const struct {
        int64_t genesis;
        int32_t period;
    } cases[] = {{1692803367, 1}, {1692803367, 3}, {1692803367, 3600}, {1, 1}, {1, 3600},
                 {kLatestRoundTime - 7200, 3600}, {kLatestRoundTime - 1, 1}, {kLatestRoundTime, 7}};
    for (const auto& x : cases) {
        ChainInfo c = QuicknetChain();
        c.genesis = x.genesis;
        c.period = x.period;
        const uint64_t last = static_cast<uint64_t>((kLatestRoundTime - x.genesis) / x.period) + 1;
        const uint64_t rounds[] = {1, 2, uint64_t{1} << 32, (uint64_t{1} << 32) + 1, last / 2, last - 1, last};
        for (const uint64_t round : rounds) {
            if (round < 1 || round > last) continue;
            int64_t t = 0;
            ASSERT_TRUE(RoundTime(c, round, &t)) << x.genesis << " " << x.period << " " << round;
            EXPECT_EQ(t, x.genesis + static_cast<int64_t>((round - 1) * static_cast<uint64_t>(x.period))) << round;
        }
        int64_t t = 0;
        EXPECT_FALSE(RoundTime(c, last + 1, &t)) << x.genesis << " " << x.period;
        EXPECT_FALSE(RoundTime(c, (uint64_t{1} << 63) + 1, &t)) << x.genesis << " " << x.period;
    }
}

const char kQuicknetInfo[] =
    R"({"public_key":"83cf0f2896adee7eb8b5f01fcad3912212c437e0073e911fb90022d3e760183c8c4b450b6a0a6c3ac6a5776a2d1064510d1fec758c921cc22b0e17e63aaf4bcb5ed66304de9cf809bd274ca73bab4af5a6e9c76a4bc09e76eae8991ef5ece45a","period":3,"genesis_time":1692803367,"hash":"52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971","groupHash":"f477d5c89f21a17c863a7f937c6a6d15859414d2be09cd448d4279af331c5d3e","schemeID":"bls-unchained-g1-rfc9380","metadata":{"beaconID":"quicknet"}})";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(ChainInfoJson, ReadsDrandsInfoAsTheBuiltInChain) {
    ChainInfo c{};
    ASSERT_EQ(ReadChainInfo(TextBytes(kQuicknetInfo), &c), ChainInfoProblem::kNone);
    EXPECT_TRUE(SameChain(c, QuicknetChain()));
    const std::string spaced = " \n" + Replace(kQuicknetInfo, "\"period\":3", "\"period\" : 3 ") + "\r\n";
    EXPECT_EQ(ReadChainInfo(vesperin::Bytes(spaced), &c), ChainInfoProblem::kNone);
}

TEST(ChainInfoJson, NamesWhatIsWrong) {
    const std::string info = kQuicknetInfo;
    const struct {
        std::string json;
        ChainInfoProblem problem;
    } cases[] = {
        {"", ChainInfoProblem::kNotJson},
        {info + "x", ChainInfoProblem::kNotJson},
        {info.substr(0, info.size() - 1), ChainInfoProblem::kNotJson},
        {"[" + info + "]", ChainInfoProblem::kNotJson},
        {Replace(info, "\"metadata\":{\"beaconID\":\"quicknet\"}", "\"metadata\":{\"beaconID\":}"), ChainInfoProblem::kNotJson},
        {Replace(info, "bls-unchained-g1-rfc9380", "bls-unchained-on-g1"), ChainInfoProblem::kOtherScheme},
        {Replace(info, "bls-unchained-g1-rfc9380", "pedersen-bls-chained"), ChainInfoProblem::kOtherScheme},
        {Replace(info, "\"schemeID\"", "\"scheme\""), ChainInfoProblem::kOtherScheme},
        {Replace(info, "\"schemeID\":\"bls-unchained-g1-rfc9380\"", "\"schemeID\":\"bls-unchained-g1-rfc9380\",\"schemeID\":\"bls-unchained-g1-rfc9380\""), ChainInfoProblem::kOtherScheme},
        {Replace(info, "bls-unchained-g1-rfc9380", "bls-unchained-g1-rfc\\u0039380"), ChainInfoProblem::kOtherScheme},
        {Replace(info, "83cf0f28", "83CF0F28"), ChainInfoProblem::kBadPublicKey},
        {Replace(info, "83cf0f28", "83cf0f29"), ChainInfoProblem::kBadPublicKey},  // not a point of G2
        {Replace(info, "83cf0f28", "83cf0f"), ChainInfoProblem::kBadPublicKey},
        {Replace(info, "\"period\":3", "\"period\":0"), ChainInfoProblem::kBadPeriod},
        {Replace(info, "\"period\":3", "\"period\":3601"), ChainInfoProblem::kBadPeriod},
        {Replace(info, "\"period\":3", "\"period\":3.0"), ChainInfoProblem::kBadPeriod},
        {Replace(info, "\"period\":3", "\"period\":\"3\""), ChainInfoProblem::kBadPeriod},
        {Replace(info, "\"period\":3", "\"period\":-3"), ChainInfoProblem::kBadPeriod},
        {Replace(info, "\"genesis_time\":1692803367", "\"genesis_time\":0"), ChainInfoProblem::kBadGenesis},
        {Replace(info, "\"genesis_time\":1692803367", "\"genesis_time\":9223372036854775808"), ChainInfoProblem::kBadGenesis},
        {Replace(info, "\"genesis_time\":1692803367", "\"genesis_time\":1.692803367e9"), ChainInfoProblem::kBadGenesis},
        {Replace(info, "\"genesis_time\":1692803367", "\"genesis_time\":253402185601"), ChainInfoProblem::kBadGenesis},
        {Replace(info, "\"hash\":\"52db", "\"hash\":\"52DB"), ChainInfoProblem::kBadHash},
        {Replace(info, "\"hash\"", "\"chain_hash\""), ChainInfoProblem::kBadHash},
        {Replace(info, "\"groupHash\"", "\"group_hash\""), ChainInfoProblem::kBadGroupHash},
        {Replace(info, "\"groupHash\":\"f477", "\"groupHash\":\"F477"), ChainInfoProblem::kBadGroupHash},
        {Replace(info, "\"beaconID\":\"quicknet\"", "\"beaconID\":\"quick net\""), ChainInfoProblem::kBadBeaconId},
        {Replace(info, "\"beaconID\":\"quicknet\"", "\"beaconID\":3"), ChainInfoProblem::kBadBeaconId},
        {Replace(info, "\"metadata\":{\"beaconID\":\"quicknet\"}", "\"metadata\":[]"), ChainInfoProblem::kBadBeaconId},
        // Quicknet's hash beside values that are not quicknet's: refused.
        {Replace(info, "\"genesis_time\":1692803367", "\"genesis_time\":1692803368"), ChainInfoProblem::kHashNotOfValues},
        {Replace(info, "\"period\":3", "\"period\":30"), ChainInfoProblem::kHashNotOfValues},
        {Replace(info, "\"hash\":\"52db", "\"hash\":\"52dc"), ChainInfoProblem::kHashNotOfValues},
        {Replace(info, "\"groupHash\":\"f477", "\"groupHash\":\"f478"), ChainInfoProblem::kHashNotOfValues},
        {Replace(info, "\"beaconID\":\"quicknet\"", "\"beaconID\":\"fastnet\""), ChainInfoProblem::kHashNotOfValues},
        {Replace(info, ",\"metadata\":{\"beaconID\":\"quicknet\"}", ""), ChainInfoProblem::kHashNotOfValues},
    };
    for (const auto& c : cases) {
        ChainInfo chain{};
        EXPECT_EQ(ReadChainInfo(vesperin::Bytes(c.json), &chain), c.problem) << c.json;
    }
}

const char kSignature[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b394";

TEST(BeaconJson, ReadsRoundAndSignatureInAnyOrderIgnoringTheRest) {
    const std::string sig = kSignature;
    const std::string answers[] = {
        R"({"round":12040883,"randomness":"ab","signature":")" + sig + R"("})",
        R"({"signature":")" + sig + R"(","round":12040883})",
        R"( { "previous_signature" : "", "round" : 12040883 , "extra":[1,{"a":null}], "signature":")" + sig + "\" }\n",
    };
    for (const std::string& a : answers) {
        const Beacon b = ReadBeacon(vesperin::Bytes(a));
        ASSERT_TRUE(b.read) << a;
        EXPECT_EQ(b.round, 12040883u);
        EXPECT_EQ(ToHex(b.signature, 48), sig);
    }
}

TEST(BeaconJson, IsStrictOnWhatItUses) {
    const std::string sig = kSignature;
    const std::string answers[] = {
        "",
        "null",
        R"({"round":12040883})",
        R"({"signature":")" + sig + R"("})",
        R"({"round":"12040883","signature":")" + sig + R"("})",
        R"({"round":12040883.0,"signature":")" + sig + R"("})",
        R"({"round":012040883,"signature":")" + sig + R"("})",
        R"({"round":0,"signature":")" + sig + R"("})",
        R"({"round":18446744073709551616,"signature":")" + sig + R"("})",
        R"({"round":12040883,"round":12040884,"signature":")" + sig + R"("})",
        R"({"round":12040883,"signature":")" + sig.substr(2) + R"("})",
        R"({"round":12040883,"signature":")" + sig + R"(00"})",
        R"({"round":12040883,"signature":"\u0039)" + sig.substr(1) + R"("})",
        R"({"round":12040883,"signature":")" + sig + R"(",})",
        R"({"round":12040883,"signature":")" + sig + R"("}{})",
        R"({"ro\u0075nd":12040884,"round":12040883,"signature":")" + sig + R"("})",
    };
    for (const std::string& a : answers) EXPECT_FALSE(ReadBeacon(vesperin::Bytes(a)).read) << a;
}

TEST(BeaconJson, RefusesNestingBeyondItsDepth) {
    std::string deep = R"({"round":1,"signature":")" + std::string(kSignature) + R"(","x":)";
    for (int i = 0; i < 100; ++i) deep += "[";
    for (int i = 0; i < 100; ++i) deep += "]";
    deep += "}";
    EXPECT_FALSE(ReadBeacon(vesperin::Bytes(deep)).read);
}

// Only a signature of the asked round that verifies under the chain's key
// is an answer.
TEST(GoodBeacon, IsTheRightRoundsVerifyingSignature) {
    const ChainInfo q = QuicknetChain();
    Beacon b = ReadBeacon(vesperin::Bytes(R"({"round":12040883,"signature":")" + std::string(kSignature) + "\"}"));
    EXPECT_TRUE(IsGoodBeacon(b, q, 12040883));
    EXPECT_FALSE(IsGoodBeacon(b, q, 12040884));  // an answer for another round
    Beacon relabelled = b;
    relabelled.round = 12040884;
    EXPECT_FALSE(IsGoodBeacon(relabelled, q, 12040884));  // the signature signs 12040883
    Beacon changed = b;
    changed.signature[47] ^= 1;
    EXPECT_FALSE(IsGoodBeacon(changed, q, 12040883));
    Beacon infinity = b;
    std::memset(infinity.signature, 0, 48);
    infinity.signature[0] = 0xc0;
    EXPECT_FALSE(IsGoodBeacon(infinity, q, 12040883));
    ChainInfo other = q;
    other.publicKey[95] ^= 1;
    EXPECT_FALSE(IsGoodBeacon(b, other, 12040883));
    EXPECT_FALSE(IsGoodBeacon(Beacon{}, q, 0));
}

}  // namespace
}  // namespace vesperin
