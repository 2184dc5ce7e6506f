// Asking relays for a round's beacon, the way `vesperin open` does it: the
// strong core's rule (strong/relays.h), which the strong viewer and the
// page follow too, over the command line's HTTP client, with its words for
// what each relay said.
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

// Asks `relays` for `round` by the core's rule (RelayTurnMs: in order, each
// within its turn, until one gives a good beacon or the whole wait is
// spent); a relay the wait did not reach is named as not asked. `nowMs` is
// a monotonic clock in milliseconds.
BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const WebGetter& get, const std::function<int64_t()>& nowMs);

// "http://a: answered 500; http://b: no answer within 4 s"
std::string DescribeAnswers(const std::vector<AskedRelay>& answers);

}  // namespace vesperin::cli
