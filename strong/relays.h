// Asking drand's relays for a round's beacon, as the strong viewer does and
// `vesperin open` can: the request, what each answer means, how long each
// relay may take, and what the answers of all add up to.
//
// The relays are asked in the order the file names them, one at a time,
// until one gives a beacon of the round whose signature verifies under the
// chain's key. A relay that says the round is not out yet (404, or 425
// from drand's newer relays) does not end the asking: another relay may be
// further along, and only a verified beacon opens. "Too early" is the
// verdict when no relay gave a verified beacon and at least one said "not
// yet". Anything else a relay does (silence, another status, a beacon that
// does not read or does not verify) is no answer from it; the signature
// proves itself, so a relay can refuse but never open a letter early.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/bls.h"
#include "strong/chain.h"

namespace vesperin {

// The relays a strong seal names when it is given none, in the order they
// are asked: drand's own and Cloudflare's public endpoints of quicknet.
// Plain HTTP first: a beacon proves itself by its signature, so HTTP is as
// safe here, and it is what a Windows without current TLS can still reach.
// The same relay over HTTPS next, for networks that pass only HTTPS and for
// the page on an HTTPS host (which may not ask plain HTTP); then a second
// operator each way, so one relay that hangs costs one share of the wait.
inline constexpr const char* kDefaultRelays[] = {"http://api.drand.sh", "https://api.drand.sh",
                                                 "http://api2.drand.sh", "https://drand.cloudflare.com"};
inline constexpr int32_t kDefaultRelayCount = sizeof(kDefaultRelays) / sizeof(kDefaultRelays[0]);

// The whole wait for all relays together.
inline constexpr uint32_t kRelaysWaitMs = 15000;
// The least a relay is given while others are still to be asked: a relay
// may hold the request for the round just ahead up to one period (3 s on
// quicknet) before it answers.
inline constexpr uint32_t kRelayLeastWaitMs = 4000;

// GET {relay}/{chain hash in lower-case hex}/public/{round}; the relay as
// the tail holds it (no trailing slash).
Text BeaconUrl(BytesRef relay, const uint8_t chainHash[kChainHashBytes], uint64_t round);

// How long the next relay may take, in milliseconds, when `leftMs` of the
// whole wait are left and `relaysLeft` (1 or more) are still to be asked,
// that one included: an even share, at least kRelayLeastWaitMs, never more
// than is left. The last relay is given all that is left.
uint32_t RelayWaitMs(uint32_t leftMs, int32_t relaysLeft);

enum class RelayAnswer {
    kBeacon,     // 200 and a beacon of the round whose signature verifies
    kNotYet,     // 404 or 425: the round is not out at that relay
    kBadBeacon,  // 200, but no beacon of the round that verifies
    kNoAnswer,   // nothing in time, or another status
};

// What one relay's answer says; `signature` gets the beacon's signature
// when it is kBeacon. `status` 0 stands for no answer at all.
RelayAnswer JudgeRelayAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t round,
                             uint8_t signature[kG1Bytes]);

enum class RelayVerdict {
    kBeacon,      // a relay gave a verified beacon: the letter can be opened
    kNotYet,      // none did, and at least one said the round is not out: too early
    kUnverified,  // none did or said "not yet"; at least one gave a beacon that does not verify
    kNoAnswer,    // no relay answered usefully
};

// What the answers of the relays asked so far add up to.
class RelayTally {
public:
    void Add(RelayAnswer answer) { seen_[static_cast<int>(answer)] = true; }
    bool Found() const { return seen_[static_cast<int>(RelayAnswer::kBeacon)]; }
    RelayVerdict Verdict() const;

private:
    bool seen_[4] = {};
};

}  // namespace vesperin
