// Asking relays: the request's URL, each relay's turn, what each answer
// means, and what the answers add up to (never "open" without a verified
// beacon; "too early" only when a relay said so), and the one table of
// relay behaviours run against the rule.
#include <string>
#include <vector>

#include "strong/relays.h"
#include "strong_fixture.h"
#include "tests/support/relay_rule_table.h"

namespace vesperin {
namespace {

const char kSignature[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b394";
constexpr uint64_t kRound = 12040883;  // quicknet's round that kSignature signs

std::string Beacon(uint64_t round, const std::string& signature = kSignature) {
    return R"({"round":)" + std::to_string(round) + R"(,"randomness":"00","signature":")" + signature + R"("})";
}

TEST(BeaconUrl, IsTheRelayTheChainAndTheRoundInDecimalOrLatest) {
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
    EXPECT_EQ(Str(LatestBeaconUrl(TextBytes("http://relay.example/drand"), q.hash)),
              "http://relay.example/drand/" + hash + "/public/latest");
}

TEST(RelayTurn, SharesWhatIsLeftButGivesEachRelayEnough) {
    RelayTally found;
    found.Add(RelayAnswer::kBeacon);
    const RelayTally none;
    const struct {
        const RelayTally* tally;
        int32_t asked;
        int32_t relays;
        uint32_t elapsed;
        uint32_t turn;
    } cases[] = {
        {&none, 0, 1, 0, 15000},  // one relay waits the whole time
        {&none, 0, 2, 0, 7500},      {&none, 0, 3, 0, 5000},
        {&none, 0, 4, 0, 4000},      // the defaults: 4 s, 4 s, 4 s, then the 3 s left
        {&none, 3, 4, 12000, 3000},  {&none, 0, 1, 12000, 3000},
        {&none, 0, 8, 0, 4000},      // many relays: the least, not a share too short to answer in
        {&none, 5, 8, 9000, 4000},   {&none, 6, 8, 12500, 2500},  // never more than is left
        {&none, 1, 2, 15000, 0},     // the whole wait spent: the asking is over
        {&none, 1, 2, 15001, 0},     {&none, 0, 1, 14999, 1},
        {&none, 2, 2, 100, 0},       // every relay asked
        {&none, 0, 0, 0, 0},         // none to ask
        {&found, 1, 4, 50, 0},       // a verified beacon ends it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayTurnMs(*c.tally, c.asked, c.relays, c.elapsed), c.turn)
            << "relay " << c.asked << " of " << c.relays << " after " << c.elapsed << " ms";
    }
}

// The one table: the rule on a clock that moves only as the relays take
// their time, each answer judged by the core (the command line's and the
// page's transports run the same table).
TEST(RelayRule, AsksInTurnAndAddsUpAsTheTableSays) {
    const relay_rule::Table table = relay_rule::Read();
    ASSERT_GE(table.cases.size(), 10u);
    const ChainInfo q = QuicknetChain();
    for (const relay_rule::Case& c : table.cases) {
        SCOPED_TRACE(c.name);
        RelayTally tally;
        std::vector<uint32_t> turns;
        uint8_t signature[kG1Bytes] = {};
        uint32_t now = 0;
        const int32_t count = static_cast<int32_t>(c.relays.size());
        for (int32_t i = 0;; ++i) {
            const uint32_t turn = RelayTurnMs(tally, i, count, now);
            if (turn == 0) break;
            turns.push_back(turn);
            const relay_rule::Behaviour& relay = c.relays[static_cast<size_t>(i)];
            const bool answered = relay.AnswersWithin(turn);
            now += answered ? relay.ms : turn;
            tally.Add(JudgeRelayAnswer(answered ? relay.status : 0, vesperin::Bytes(answered ? relay.body : ""), q,
                                       table.round, signature));
        }
        EXPECT_EQ(turns, c.turns);
        const char* verdicts[] = {"beacon", "not-yet", "unverified", "no-answer"};
        EXPECT_EQ(verdicts[static_cast<int>(tally.Verdict())], c.verdict);
        EXPECT_EQ(ToHex(signature, kG1Bytes), c.verdict == "beacon" ? kSignature : std::string(96, '0'));
    }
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

TEST(RelayAnswer, TheNewestRoundIsAnyRoundThatVerifies) {
    const ChainInfo q = QuicknetChain();
    std::string changed = kSignature;
    changed[95] = changed[95] == '4' ? '5' : '4';
    const struct {
        const char* name;
        int32_t status;
        std::string body;
        RelayAnswer answer;
    } cases[] = {
        {"a verified beacon, whatever its round", 200, Beacon(kRound), RelayAnswer::kBeacon},
        {"404: the relay does not serve the chain", 404, "", RelayAnswer::kNoChain},
        {"425 likewise", 425, "", RelayAnswer::kNoChain},
        {"a round its signature is not of", 200, Beacon(kRound + 1), RelayAnswer::kBadBeacon},
        {"a changed signature", 200, Beacon(kRound, changed), RelayAnswer::kBadBeacon},
        {"round 0", 200, Beacon(0), RelayAnswer::kBadBeacon},
        {"not JSON", 200, "<html>", RelayAnswer::kBadBeacon},
        {"500", 500, "", RelayAnswer::kNoAnswer},
        {"no answer at all", 0, "", RelayAnswer::kNoAnswer},
    };
    for (const auto& c : cases) {
        uint64_t round = 0;
        EXPECT_EQ(JudgeLatestAnswer(c.status, vesperin::Bytes(c.body), q, &round), c.answer) << c.name;
        EXPECT_EQ(round, c.answer == RelayAnswer::kBeacon ? kRound : 0) << c.name;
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
        {{A::kNoChain, A::kNoChain}, V::kNoAnswer},  // the newest round: relays without the chain
        {{A::kNoChain, A::kBadBeacon}, V::kUnverified},
    };
    for (const auto& c : cases) {
        RelayTally tally;
        for (const A a : c.answers) tally.Add(a);
        EXPECT_EQ(tally.Verdict(), c.verdict) << c.answers.size() << " answers";
        EXPECT_EQ(tally.Found(), c.verdict == V::kBeacon);
        // The page keeps the tally across calls into its core as Seen() gives it.
        EXPECT_EQ(RelayTally(tally.Seen()).Verdict(), c.verdict);
    }
}

}  // namespace
}  // namespace vesperin
