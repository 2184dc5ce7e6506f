// Asking relays for a round: which answers count, in which order relays are
// asked, and how the wait is shared. The beacon is quicknet's published one
// for round 12040883, so its signature verifies under the built-in chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/drand.h"
#include "cli/relays.h"
#include "strong/encoding.h"
#include "tests/support/relay_rule_table.h"

namespace vesperin::cli {
namespace {

constexpr uint64_t kRound = 12040883;
constexpr char kSignature[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b394";
// The same signature with one bit of the point's x changed: no longer the round's.
constexpr char kOtherSignature[] =
    "929906c959032ab363c9f26570d215d66f5c06cb0c44fe508c12bb5839f04ec895bb6868e5b9ff13ab289bdb5266b395";

std::string BeaconJson(uint64_t round, const char* signature) {
    return "{\"round\":" + std::to_string(round) +
           ",\"randomness\":\"173df1f57805453a8d2015268205d68147de12cafc2f451f7bc6adadca3571b3\",\"signature\":\"" +
           signature + "\"}";
}

WebResponse Answer(int32_t status, std::string body = "") {
    WebResponse r;
    r.answered = true;
    r.status = status;
    r.body = std::move(body);
    return r;
}

WebResponse Silence() {
    WebResponse r;
    r.failure = "no answer within 4 s";
    return r;
}

// Relays that answer from a script, on a clock that each request moves on
// by the time it waited (all of its time when it got no answer).
struct ScriptedRelays {
    explicit ScriptedRelays(std::vector<WebResponse> answers) : script(std::move(answers)) {}

    std::vector<WebResponse> script;
    std::vector<WebRequest> asked;
    int64_t now = 1000;

    WebGetter Getter() {
        return [this](const WebRequest& request) {
            asked.push_back(request);
            const WebResponse r = script.at(asked.size() - 1);
            now += r.answered ? 50 : request.timeoutMs;
            return r;
        };
    }
    std::function<int64_t()> Clock() {
        return [this] { return now; };
    }
};

const std::vector<std::string> kFour = {"http://a", "http://b", "http://c", "http://d"};

TEST(Relays, WhatEachAnswerMeans) {
    const struct {
        const char* name;
        std::vector<WebResponse> script;
        RelayVerdict verdict;
        size_t asked;
        const char* says;  // in the description of the answers
    } cases[] = {
        {"the first relay has it", {Answer(200, BeaconJson(kRound, kSignature))}, RelayVerdict::kBeacon, 1,
         "http://a: a good beacon"},
        {"404, then a relay that has it", {Answer(404), Answer(200, BeaconJson(kRound, kSignature))},
         RelayVerdict::kBeacon, 2, "http://a: not yet (404); http://b: a good beacon"},
        {"425, drand's http-relay for a future round", {Answer(425), Answer(425), Answer(425), Answer(425)},
         RelayVerdict::kNotYet, 4, "not yet (425)"},
        {"500 and silence around one not yet", {Answer(500), Silence(), Answer(404), Answer(503)},
         RelayVerdict::kNotYet, 4,
         "http://a: answered 500; http://b: no answer within 4 s; http://c: not yet (404); http://d: answered 503"},
        {"a beacon that does not verify is no answer",
         {Answer(200, BeaconJson(kRound, kOtherSignature)), Answer(500), Answer(500), Answer(500)},
         RelayVerdict::kUnverified, 4, "whose signature does not verify"},
        {"another round's beacon is no answer",
         {Answer(200, BeaconJson(kRound - 1, kSignature)), Answer(200, BeaconJson(kRound, kSignature))},
         RelayVerdict::kBeacon, 2, "the beacon of round 12040882"},
        {"not JSON is no answer", {Answer(200, "<html>busy</html>"), Answer(200, ""), Answer(302), Answer(200, "{}")},
         RelayVerdict::kUnverified, 4, "http://a: answered with no beacon"},
        {"a good beacon after not yet and a bad one",
         {Answer(404), Answer(200, BeaconJson(kRound, kOtherSignature)), Answer(200, BeaconJson(kRound, kSignature))},
         RelayVerdict::kBeacon, 3, "http://c: a good beacon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRelays relays(c.script);
        const BeaconSearch search = FindBeacon(QuicknetChain(), kRound, kFour, relays.Getter(), relays.Clock());
        EXPECT_EQ(search.verdict, c.verdict);
        EXPECT_EQ(relays.asked.size(), c.asked);
        EXPECT_NE(DescribeAnswers(search.answers).find(c.says), std::string::npos) << DescribeAnswers(search.answers);
        if (c.verdict == RelayVerdict::kBeacon) {
            char hex[2 * kG1Bytes];
            HexEncode(search.signature, kG1Bytes, hex);
            EXPECT_EQ(std::string(hex, sizeof hex), kSignature);
        }
    }
}

TEST(Relays, AskedInOrderAtDrandsPath) {
    ScriptedRelays relays({Answer(404), Answer(404)});
    FindBeacon(QuicknetChain(), kRound, {"http://127.0.0.1:8080", "https://api.drand.sh/mirror"}, relays.Getter(),
               relays.Clock());
    ASSERT_EQ(relays.asked.size(), 2u);
    EXPECT_EQ(relays.asked[0].url,
              "http://127.0.0.1:8080/52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971/public/12040883");
    EXPECT_EQ(relays.asked[1].url,
              "https://api.drand.sh/mirror/52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971/public/"
              "12040883");
    EXPECT_TRUE(relays.asked[0].headers.empty());
}

// The one table of relay behaviours, over the command line's transport: a
// stand-in getter that answers as each relay behaves, on a clock moved by
// the time it took (all of the request's time when nothing came).
TEST(Relays, FollowTheOneRuleAsTheTableSays) {
    const relay_rule::Table table = relay_rule::Read();
    ASSERT_GE(table.cases.size(), 10u);
    const char* verdicts[] = {"beacon", "not-yet", "unverified", "no-answer"};
    for (const relay_rule::Case& c : table.cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> relays;
        for (size_t i = 0; i < c.relays.size(); ++i) relays.push_back("http://r" + std::to_string(i));
        std::vector<uint32_t> turns;
        int64_t now = 1000;
        const WebGetter get = [&](const WebRequest& request) {
            const size_t i = turns.size();
            EXPECT_EQ(request.url.rfind(relays[i] + "/", 0), 0u) << request.url;
            turns.push_back(static_cast<uint32_t>(request.timeoutMs));
            const relay_rule::Behaviour& relay = c.relays[i];
            if (!relay.AnswersWithin(turns.back())) {
                now += request.timeoutMs;
                return Silence();
            }
            now += relay.ms;
            if (relay.status == 0) {
                WebResponse closed;
                closed.failure = "no answer: nothing listening, or the connection closed";
                return closed;
            }
            return Answer(relay.status, relay.body);
        };
        const BeaconSearch search = FindBeacon(QuicknetChain(), table.round, relays, get, [&] { return now; });
        EXPECT_EQ(turns, c.turns);
        EXPECT_EQ(verdicts[static_cast<int>(search.verdict)], c.verdict);
        // Every relay is named: those asked with what they did, the rest as not asked (unless one opened it).
        EXPECT_EQ(search.answers.size(), c.verdict == "beacon" ? c.turns.size() : c.relays.size());
    }
}

TEST(Relays, TheWholeWaitIsBounded) {
    // Four silent relays share the whole wait as the strong viewer shares
    // it: each at least kRelayLeastWaitMs while others are still to be
    // asked, the last one what is left, together no more than the whole.
    ScriptedRelays relays({Silence(), Silence(), Silence(), Silence()});
    const int64_t start = relays.now;
    const BeaconSearch search = FindBeacon(QuicknetChain(), kRound, kFour, relays.Getter(), relays.Clock());
    EXPECT_EQ(search.verdict, RelayVerdict::kNoAnswer);
    ASSERT_EQ(relays.asked.size(), 4u);
    EXPECT_EQ(relays.asked[0].timeoutMs, 4000);
    EXPECT_EQ(relays.asked[1].timeoutMs, 4000);
    EXPECT_EQ(relays.asked[2].timeoutMs, 4000);
    EXPECT_EQ(relays.asked[3].timeoutMs, 3000);
    EXPECT_EQ(relays.now - start, 15000);
}

TEST(Relays, ARelayLeftWithoutTimeIsNotAsked) {
    // Five silent relays: the fifth finds the wait spent.
    ScriptedRelays relays({Silence(), Silence(), Silence(), Silence(), Silence()});
    const BeaconSearch search = FindBeacon(QuicknetChain(), kRound, {"http://a", "http://b", "http://c", "http://d", "http://e"},
                                           relays.Getter(), relays.Clock());
    EXPECT_EQ(relays.asked.size(), 4u);
    ASSERT_EQ(search.answers.size(), 5u);
    EXPECT_EQ(search.answers[4].what, "not asked: the wait was spent");
}

}  // namespace
}  // namespace vesperin::cli
