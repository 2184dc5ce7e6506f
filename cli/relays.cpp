// The beacon of a round from the relays.
#include "cli/relays.h"

#include "strong/beacon.h"

namespace vesperin::cli {
namespace {

BytesRef Bytes(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

// What a relay said, for the user: the core has judged it already.
std::string Describe(const HttpResponse& response, RelayAnswer answer, uint64_t round) {
    if (!response.answered) return response.failure;
    switch (answer) {
        case RelayAnswer::kBeacon: return "a good beacon";
        case RelayAnswer::kNotYet: return "not yet (" + std::to_string(response.status) + ")";
        case RelayAnswer::kNoAnswer: return "answered " + std::to_string(response.status);
        case RelayAnswer::kBadBeacon: break;
    }
    const Beacon beacon = ReadBeacon(Bytes(response.body));
    if (!beacon.read) return "answered with no beacon";
    if (beacon.round != round) return "answered with the beacon of round " + std::to_string(beacon.round);
    return "answered with a beacon whose signature does not verify";
}

}  // namespace

std::string BeaconUrl(const std::string& relay, const ChainInfo& chain, uint64_t round) {
    const Text url = vesperin::BeaconUrl(Bytes(relay), chain.hash, round);
    return url.c_str();
}

BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const HttpGetter& get, const std::function<int64_t()>& nowMs) {
    BeaconSearch search;
    RelayTally tally;
    const int64_t deadline = nowMs() + kRelaysWaitMs;
    for (size_t i = 0; i < relays.size() && !tally.Found(); ++i) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            search.answers.push_back({relays[i], RelayAnswer::kNoAnswer, "not asked: the wait was spent"});
            continue;
        }
        HttpRequest request;
        request.url = BeaconUrl(relays[i], chain, round);
        request.timeoutMs = static_cast<int32_t>(
            RelayWaitMs(static_cast<uint32_t>(left), static_cast<int32_t>(relays.size() - i)));
        const HttpResponse response = get(request);
        const RelayAnswer answer = JudgeRelayAnswer(response.answered ? response.status : 0, Bytes(response.body),
                                                    chain, round, search.signature);
        tally.Add(answer);
        search.answers.push_back({relays[i], answer, Describe(response, answer, round)});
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
