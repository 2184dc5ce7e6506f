// Asking relays: the request's URL, each relay's share of the wait, what
// each answer means, and what the answers add up to (never "open" without a
// verified beacon; "too early" only when a relay said so).
#include <string>
#include <vector>

#include "strong/relays.h"
#include "strong_fixture.h"

namespace vesperin {
namespace {

const char kSignature[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b394";
constexpr uint64_t kRound = 12040883;  // quicknet's round that kSignature signs

std::string Beacon(uint64_t round, const std::string& signature = kSignature) {
    return R"({"round":)" + std::to_string(round) + R"(,"randomness":"00","signature":")" + signature + R"("})";
}

TEST(BeaconUrl, IsTheRelayTheChainAndTheRoundInDecimal) {
    const ChainInfo q = QuicknetChain();
    const std::string hash = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971";
    const struct {
        const char* relay;
        uint64_t round;
        std::string url;
    } cases[] = {
        {"https://api.drand.sh", kRound, "https://api.drand.sh/" + hash + "/public/12040883"},
        {"http://127.0.0.1:8080", 1, "http://127.0.0.1:8080/" + hash + "/public/1"},
        {"http://relay.example/drand/v2", 10, "http://relay.example/drand/v2/" + hash + "/public/10"},
        {"http://r", UINT64_MAX, "http://r/" + hash + "/public/18446744073709551615"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(BeaconUrl(TextBytes(c.relay), q.hash, c.round)), c.url);
    }
}

TEST(RelayWait, SharesWhatIsLeftButGivesEachRelayEnough) {
    const struct {
        uint32_t left;
        int32_t relays;
        uint32_t wait;
    } cases[] = {
        {15000, 1, 15000},  // one relay waits the whole time
        {15000, 2, 7500},   {15000, 3, 5000},
        {15000, 4, 4000},   // the defaults: 4 s, 4 s, 4 s, then the 3 s left
        {3000, 1, 3000},
        {15000, 8, 4000},   // many relays: the least, not a share too short to answer in
        {6000, 3, 4000},
        {2500, 3, 2500},    // never more than is left
        {0, 2, 0},          {0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayWaitMs(c.left, c.relays), c.wait) << c.left << " ms for " << c.relays;
    }
    // The four default relays, each silent until its time runs out.
    std::vector<uint32_t> waits;
    for (uint32_t left = kRelaysWaitMs, relays = 4; relays > 0 && left > 0; --relays) {
        waits.push_back(RelayWaitMs(left, static_cast<int32_t>(relays)));
        left -= waits.back();
    }
    EXPECT_EQ(waits, (std::vector<uint32_t>{4000, 4000, 4000, 3000}));
}

TEST(RelayAnswer, OnlyAVerifiedBeaconOfTheRoundCounts) {
    const ChainInfo q = QuicknetChain();
    ChainInfo otherKey = q;
    otherKey.publicKey[95] ^= 1;
    std::string changed = kSignature;
    changed[95] = changed[95] == '4' ? '5' : '4';
    const struct {
        const char* name;
        int32_t status;
        std::string body;
        const ChainInfo* chain;
        RelayAnswer answer;
    } cases[] = {
        {"a verified beacon", 200, Beacon(kRound), &q, RelayAnswer::kBeacon},
        {"404, drand's daemon", 404, "", &q, RelayAnswer::kNotYet},
        {"425, drand's newer relays", 425, "Requested future beacon", &q, RelayAnswer::kNotYet},
        {"a 404 carrying a beacon is still not yet", 404, Beacon(kRound), &q, RelayAnswer::kNotYet},
        {"another round's beacon", 200, Beacon(kRound + 1), &q, RelayAnswer::kBadBeacon},
        {"a changed signature", 200, Beacon(kRound, changed), &q, RelayAnswer::kBadBeacon},
        {"another chain's key", 200, Beacon(kRound), &otherKey, RelayAnswer::kBadBeacon},
        {"not JSON (a captive portal)", 200, "<html>sign in</html>", &q, RelayAnswer::kBadBeacon},
        {"an empty 200", 200, "", &q, RelayAnswer::kBadBeacon},
        {"500", 500, "Failed to get beacon", &q, RelayAnswer::kNoAnswer},
        {"a beacon with 203", 203, Beacon(kRound), &q, RelayAnswer::kNoAnswer},
        {"no answer at all", 0, "", &q, RelayAnswer::kNoAnswer},
        {"a redirect not followed", 302, "", &q, RelayAnswer::kNoAnswer},
    };
    for (const auto& c : cases) {
        uint8_t signature[kG1Bytes] = {};
        EXPECT_EQ(JudgeRelayAnswer(c.status, vesperin::Bytes(std::vector<uint8_t>(c.body.begin(), c.body.end())),
                                   *c.chain, kRound, signature),
                  c.answer)
            << c.name;
        EXPECT_EQ(ToHex(signature, kG1Bytes), c.answer == RelayAnswer::kBeacon ? kSignature : std::string(96, '0'))
            << c.name;
    }
}

TEST(RelayTally, OpensOnlyWithABeaconAndIsTooEarlyOnlyWhenARelaySaidSo) {
    using A = RelayAnswer;
    using V = RelayVerdict;
    const struct {
        std::vector<A> answers;
        V verdict;
    } cases[] = {
        {{}, V::kNoAnswer},
        {{A::kBeacon}, V::kBeacon},
        {{A::kNoAnswer, A::kBeacon}, V::kBeacon},         // a 500, then a good relay
        {{A::kNotYet, A::kBeacon}, V::kBeacon},           // one relay behind, the next one along
        {{A::kBadBeacon, A::kBeacon}, V::kBeacon},        // a wrong key, then the right one
        {{A::kNotYet}, V::kNotYet},
        {{A::kNoAnswer, A::kNotYet, A::kNoAnswer}, V::kNotYet},
        {{A::kBadBeacon, A::kNotYet}, V::kNotYet},
        {{A::kNotYet, A::kBadBeacon}, V::kNotYet},
        {{A::kBadBeacon}, V::kUnverified},
        {{A::kNoAnswer, A::kBadBeacon, A::kNoAnswer}, V::kUnverified},
        {{A::kNoAnswer, A::kNoAnswer, A::kNoAnswer, A::kNoAnswer}, V::kNoAnswer},
    };
    for (const auto& c : cases) {
        RelayTally tally;
        for (const A a : c.answers) tally.Add(a);
        EXPECT_EQ(tally.Verdict(), c.verdict) << c.answers.size() << " answers";
        EXPECT_EQ(tally.Found(), c.verdict == V::kBeacon);
    }
}

}  // namespace
}  // namespace vesperin
