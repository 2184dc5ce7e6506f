// Asking drand's relays for a round's beacon: the one rule the strong
// viewer, `vesperin open` and the page follow, each with its own transport
// (a worker thread behind the wait window, libcurl or the system's
// component, the browser's fetch). Here: which relays by default, the
// request, what each answer means, which relay is asked next and for how
// long, when the asking ends, and what the answers of all add up to.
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
//
// One at a time, not overlapping: the strong viewer waits on one request
// at a time and has no bytes to spare for more, and asked in turn every
// front end gets the same verdict from the same answers, whichever of two
// overlapping replies would have come first. What it costs is a relay that
// hangs: the next one is asked after the silent one's turn (at least 4 s),
// where a refusal or a closed connection passes on at once.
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
// operator each way, so one relay that hangs costs one turn of the wait.
// Every front end takes the list from here (the page through its core); a
// build may name others as a list of string literals in
// VESPERIN_DEFAULT_RELAYS (the page's fixture build does, so its tests see
// the page follow this list).
#ifdef VESPERIN_DEFAULT_RELAYS
inline constexpr const char* kDefaultRelays[] = {VESPERIN_DEFAULT_RELAYS};
#else
inline constexpr const char* kDefaultRelays[] = {"http://api.drand.sh", "https://api.drand.sh",
                                                 "http://api2.drand.sh", "https://drand.cloudflare.com"};
#endif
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
// GET {relay}/{chain hash}/public/latest: the chain's newest round, the
// page's clock.
Text LatestBeaconUrl(BytesRef relay, const uint8_t chainHash[kChainHashBytes]);

enum class RelayAnswer {
    kBeacon,     // 200 and a beacon of the round whose signature verifies
    kNotYet,     // 404 or 425: the round is not out at that relay
    kBadBeacon,  // 200, but no beacon of the round that verifies
    kNoAnswer,   // nothing in time, or another status
    kNoChain,    // 404 or 425 to the newest round: the relay does not serve the chain; no answer
};

// What one relay's answer to a round says; `signature` gets the beacon's
// signature when it is kBeacon. `status` 0 stands for no answer at all.
RelayAnswer JudgeRelayAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t round,
                             uint8_t signature[kG1Bytes]);

// What one relay's answer to the newest round says: kBeacon with the round
// it names when that round's signature verifies, kNoChain, kBadBeacon or
// kNoAnswer.
RelayAnswer JudgeLatestAnswer(int32_t status, BytesRef body, const ChainInfo& chain, uint64_t* round);

enum class RelayVerdict {
    kBeacon,      // a relay gave a verified beacon: the letter can be opened
    kNotYet,      // none did, and at least one said the round is not out: too early
    kUnverified,  // none did or said "not yet"; at least one gave a beacon that does not verify
    kNoAnswer,    // no relay answered usefully
};

// What the answers of the relays asked so far add up to.
class RelayTally {
public:
    RelayTally() = default;
    // The answers seen, as Seen() gave them: the page keeps its tally
    // across calls into its core.
    explicit RelayTally(uint32_t seen);
    void Add(RelayAnswer answer) { seen_[static_cast<int>(answer)] = true; }
    bool Found() const { return seen_[static_cast<int>(RelayAnswer::kBeacon)]; }
    RelayVerdict Verdict() const;
    uint32_t Seen() const;

private:
    bool seen_[static_cast<int>(RelayAnswer::kNoChain) + 1] = {};
};

// The turn of relay `asked` (0-based: the relays before it have answered
// or had their turn), `elapsedMs` after the asking began: how long it may
// take, in milliseconds, or 0 when the asking is over (a relay gave a
// verified beacon, every relay was asked, or the whole wait is spent).
// Each turn is an even share of what is left of kRelaysWaitMs among the
// relays still to be asked, at least kRelayLeastWaitMs, never more than is
// left; the last relay gets all that is left. Four silent relays: 4, 4, 4
// and 3 s; one relay: 15 s.
uint32_t RelayTurnMs(const RelayTally& tally, int32_t asked, int32_t relayCount, uint32_t elapsedMs);

}  // namespace vesperin
