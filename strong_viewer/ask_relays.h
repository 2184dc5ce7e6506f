// Asking the relays a strong sealed file names for its round's beacon,
// behind the viewers' wait window (strong/relays.h says what each answer
// means and what they add up to).
#pragma once
#include <cstdint>

#include "strong/bls.h"
#include "strong/relays.h"
#include "strong/strong_file.h"

namespace vesperin {

struct RelaySearch {
    RelayVerdict verdict;
    bool componentMissing;         // the system has no HTTP request component to ask with
    uint8_t signature[kG1Bytes];   // the verified signature when kBeacon
};

// Asks the tail's relays in order for `round`, each within its turn
// (RelayTurnMs), until the rule ends the asking or the user stops waiting.
RelaySearch AskRelays(const StrongTail& tail, uint64_t round);

}  // namespace vesperin
