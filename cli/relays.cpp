// The beacon of a round from the relays.
#include "cli/relays.h"

#include "cli/bytes.h"
#include "strong/beacon.h"

namespace vesperin::cli {
namespace {

// What a relay said, for the user: the core has judged it already.
std::string Describe(const WebResponse& response, RelayAnswer answer, uint64_t round) {
    if (!response.answered) return response.failure;
    switch (answer) {
        case RelayAnswer::kBeacon: return "a good beacon";
        case RelayAnswer::kNotYet: return "not yet (" + std::to_string(response.status) + ")";
        case RelayAnswer::kNoAnswer:
        case RelayAnswer::kNoChain: return "answered " + std::to_string(response.status);
        case RelayAnswer::kBadBeacon: break;
    }
    const Beacon beacon = ReadBeacon(Bytes(response.body));
    if (!beacon.read) return "answered with no beacon";
    if (beacon.round != round) return "answered with the beacon of round " + std::to_string(beacon.round);
    return "answered with a beacon whose signature does not verify";
}

// The time since the asking began, as the rule counts it (a whole wait at most).
uint32_t ElapsedMs(int64_t start, int64_t now) {
    const int64_t elapsed = now - start;
    if (elapsed <= 0) return 0;
    return elapsed < kRelaysWaitMs ? static_cast<uint32_t>(elapsed) : kRelaysWaitMs;
}

}  // namespace

BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const WebGetter& get, const std::function<int64_t()>& nowMs) {
    BeaconSearch search;
    RelayTally tally;
    const int32_t count = static_cast<int32_t>(relays.size());
    const int64_t start = nowMs();
    int32_t i = 0;
    for (; i < count; ++i) {
        const uint32_t turn = RelayTurnMs(tally, i, count, ElapsedMs(start, nowMs()));
        if (turn == 0) break;
        WebRequest request;
        request.url = BeaconUrl(Bytes(relays[i]), chain.hash, round).c_str();
        request.timeoutMs = static_cast<int32_t>(turn);
        const WebResponse response = get(request);
        const RelayAnswer answer = JudgeRelayAnswer(response.answered ? response.status : 0, Bytes(response.body),
                                                    chain, round, search.signature);
        tally.Add(answer);
        search.answers.push_back({relays[i], answer, Describe(response, answer, round)});
    }
    for (; i < count && !tally.Found(); ++i) {
        search.answers.push_back({relays[i], RelayAnswer::kNoAnswer, "not asked: the wait was spent"});
    }
    search.verdict = tally.Verdict();
    return search;
}

std::string DescribeAnswers(const std::vector<AskedRelay>& answers) {
    std::string text;
    for (const AskedRelay& asked : answers) text += (text.empty() ? "" : "; ") + asked.relay + ": " + asked.what;
    return text;
}

}  // namespace vesperin::cli
