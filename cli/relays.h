// Asking relays for a round's beacon, the way `vesperin open` does it: in
// order, each request bounded, the whole wait bounded, and only a beacon
// whose signature of that round verifies under the chain's key counts.
//
// What an answer means:
//   200 with a good beacon   the round is out: stop asking
//   404 or 425               "not yet" from this relay (drand's daemon answers
//                            404 for a round not yet out, its newer http-relay
//                            425); ask on, since another relay may be ahead or
//                            this one may serve another chain under 404
//   anything else            no answer: an error status, a beacon that does
//                            not verify or is of another round, no JSON, a
//                            closed connection, nothing in time; ask on
// After the last relay: "not yet" when no relay gave a good beacon and at
// least one said not yet; "no answer" when none said anything usable.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/http.h"
#include "strong/bls.h"
#include "strong/chain.h"

namespace vesperin::cli {

// The whole wait of one opening, as the viewers bound theirs.
inline constexpr int32_t kBeaconWaitMs = 15000;
// One relay: long enough for a relay that holds the request for the round
// just ahead until its time (one quicknet period), short enough that one
// silent relay leaves time for the next.
inline constexpr int32_t kRelayWaitMs = 6000;

struct RelayAnswer {
    std::string relay;
    enum Kind { kGoodBeacon, kNotYet, kNoAnswer } kind = kNoAnswer;
    std::string what;  // in a few words: "answered 500", "no answer within 6 s", ...
};

struct BeaconSearch {
    enum Outcome { kFound, kNotYet, kNoAnswer } outcome = kNoAnswer;
    uint8_t signature[kG1Bytes] = {};
    std::vector<RelayAnswer> answers;  // in the order asked
};

// The request for a round: GET {relay}/{chain hash}/public/{round}.
std::string BeaconUrl(const std::string& relay, const ChainInfo& chain, uint64_t round);

// Asks `relays` in order until one gives a good beacon of `round` or the
// whole wait is spent. `nowMs` is a monotonic clock in milliseconds.
BeaconSearch FindBeacon(const ChainInfo& chain, uint64_t round, const std::vector<std::string>& relays,
                        const HttpGetter& get, const std::function<int64_t()>& nowMs);

// "http://a: answered 500; http://b: no answer within 6 s"
std::string DescribeAnswers(const std::vector<RelayAnswer>& answers);

}  // namespace vesperin::cli
