// The beacon of a round from the relays.
#include "cli/relays.h"

#include <algorithm>
#include <cstring>

#include "cli/drand.h"
#include "strong/beacon.h"

namespace vesperin::cli {
namespace {

RelayAnswer Judge(const std::string& relay, const HttpResponse& response, const ChainInfo& chain, uint64_t round,
                  uint8_t signature[kG1Bytes]) {
    RelayAnswer answer;
    answer.relay = relay;
    if (!response.answered) {
        answer.what = response.failure;
        return answer;
    }
    if (response.status == 404 || response.status == 425) {
        answer.kind = RelayAnswer::kNotYet;
        answer.what = "not yet (" + std::to_string(response.status) + ")";
        return answer;
    }
    if (response.status != 200) {
        answer.what = "answered " + std::to_string(response.status);
        return answer;
    }
    const Beacon beacon = ReadBeacon(BytesRef(reinterpret_cast<const uint8_t*>(response.body.data()),
                                              static_cast<int32_t>(response.body.size())));
    if (!beacon.read) {
        answer.what = "answered with no beacon";
    } else if (beacon.round != round) {
        answer.what = "answered with the beacon of round " + std::to_string(beacon.round);
    } else if (!IsGoodBeacon(beacon, chain, round)) {
        answer.what = "answered with a beacon whose signature does not verify";
    } else {
        answer.kind = RelayAnswer::kGoodBeacon;
        answer.what = "a good beacon";
        std::memcpy(signature, beacon.signature, kG1Bytes);
    }
    return answer;
}

}  // namespace

std::string BeaconUrl(const std::string& relay, const ChainInfo& chain, uint64_t round) {
    return relay + "/" + ChainHashHex(chain) + "/public/" + std::to_string(round);
}

BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const HttpGetter& get, const std::function<int64_t()>& nowMs) {
    BeaconSearch search;
    const int64_t deadline = nowMs() + kBeaconWaitMs;
    bool notYet = false;
    for (const std::string& relay : relays) {
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            search.answers.push_back({relay, RelayAnswer::kNoAnswer, "not asked: the wait was spent"});
            continue;
        }
        HttpRequest request;
        request.url = BeaconUrl(relay, chain, round);
        request.timeoutMs = static_cast<int32_t>(std::min<int64_t>(left, kRelayWaitMs));
        search.answers.push_back(Judge(relay, get(request), chain, round, search.signature));
        switch (search.answers.back().kind) {
            case RelayAnswer::kGoodBeacon: search.outcome = BeaconSearch::kFound; return search;
            case RelayAnswer::kNotYet: notYet = true; break;
            case RelayAnswer::kNoAnswer: break;
        }
    }
    search.outcome = notYet ? BeaconSearch::kNotYet : BeaconSearch::kNoAnswer;
    return search;
}

std::string DescribeAnswers(const std::vector<RelayAnswer>& answers) {
    std::string text;
    for (const RelayAnswer& answer : answers) text += (text.empty() ? "" : "; ") + answer.relay + ": " + answer.what;
    return text;
}

}  // namespace vesperin::cli
