// A relay's answer for a round, {"round":N,"randomness":"…","signature":"…"},
// and whether it is a good one: a signature of that round that verifies
// under the chain's key. Anything less is no answer.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/bls.h"
#include "strong/chain.h"

namespace vesperin {

struct Beacon {
    bool read;  // "round" a whole number and "signature" 96 lower-case hex digits, each once
    uint64_t round;
    uint8_t signature[kG1Bytes];
};

// Keys in any order; keys other than these two (randomness included, which
// follows from the signature) are ignored.
Beacon ReadBeacon(BytesRef json);

// True when the answer is for `round` and its signature verifies under the
// chain's key: the only answer the opening may use.
bool IsGoodBeacon(const Beacon& beacon, const ChainInfo& chain, uint64_t round);

}  // namespace vesperin
