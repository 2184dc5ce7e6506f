// Asking relays for a round's beacon, the way `vesperin open` does it: the
// strong core's rule (strong/relays.h), which the strong viewer follows too,
// with the command line's words for what each relay said. In order, each
// request bounded by its share of the wait, the whole wait bounded, and
// only a beacon whose signature of that round verifies under the chain's
// key counts; 404 and 425 are "not yet" and the next relay is still asked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/http.h"
#include "strong/bls.h"
#include "strong/chain.h"
#include "strong/relays.h"

namespace vesperin::cli {

struct AskedRelay {
    std::string relay;
    RelayAnswer answer = RelayAnswer::kNoAnswer;
    std::string what;  // in a few words: "answered 500", "no answer within 4 s", ...
};

struct BeaconSearch {
    RelayVerdict verdict = RelayVerdict::kNoAnswer;
    uint8_t signature[kG1Bytes] = {};
    std::vector<AskedRelay> answers;  // in the order asked
};

// The request for a round: GET {relay}/{chain hash}/public/{round}.
std::string BeaconUrl(const std::string& relay, const ChainInfo& chain, uint64_t round);

// Asks `relays` in order until one gives a good beacon of `round` or the
// whole wait is spent. `nowMs` is a monotonic clock in milliseconds.
BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const HttpGetter& get, const std::function<int64_t()>& nowMs);

// "http://a: answered 500; http://b: no answer within 4 s"
std::string DescribeAnswers(const std::vector<AskedRelay>& answers);

}  // namespace vesperin::cli
