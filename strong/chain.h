// A drand chain as the strong seal uses it: its hash, public key (G2),
// genesis time, period, group hash and beacon id, and the round arithmetic
// on them. Only the scheme bls-unchained-g1-rfc9380 (quicknet's) is known.
//
// A chain is what its values say, never what its hash claims: the hash
// follows from the values by drand's rule (ChainHashOf), and every reader
// and writer refuses a chain whose hash does not, so a file cannot name
// quicknet's hash beside another key.
#pragma once
#include <cstdint>

#include "runtime/text.h"
#include "strong/bls.h"

namespace vesperin {

inline constexpr char kChainScheme[] = "bls-unchained-g1-rfc9380";
inline constexpr int32_t kChainHashBytes = 32;
inline constexpr int32_t kMaxPeriod = 3600;
inline constexpr int32_t kGroupHashBytes = 32;
inline constexpr int32_t kMaxBeaconIdBytes = 64;  // drand's ids are short names ("quicknet")

// The last moment a round may fall on: 9999-12-31 00:00:00 on the viewer's
// clock (GMT+8), the calendar's last day, which the viewers' stamp, the
// command line's dates and JavaScript's Date all hold. A chain whose
// genesis, or a letter whose round, lies later is refused.
inline constexpr int64_t kLatestRoundTime = 253402185600;

struct ChainInfo {
    uint8_t hash[kChainHashBytes];
    uint8_t publicKey[kG2Bytes];
    int64_t genesis;  // seconds since 1970 UTC, 1..kLatestRoundTime
    int32_t period;   // seconds, 1..kMaxPeriod
    uint8_t groupHash[kGroupHashBytes];
    int32_t beaconIdLength;              // 1..kMaxBeaconIdBytes
    char beaconId[kMaxBeaconIdBytes];    // printable ASCII without blanks; "default" when the info names none
};

// drand's quicknet, built in.
ChainInfo QuicknetChain();
bool IsQuicknet(const ChainInfo& chain);

// drand's chain hash of the values: SHA-256 of the period (uint32) and the
// genesis (int64), both big-endian, the public key, the group hash, and
// the beacon id unless it is "default".
void ChainHashOf(const ChainInfo& chain, uint8_t hash[kChainHashBytes]);

// True when the chain's hash follows from its values and every value is in
// range: the one test of a chain, wherever one is read or sealed to. The
// key's own test, a point of G2 (IsG2PublicKey), is where it is decoded.
bool IsProvenChain(const ChainInfo& chain);

// True for a beacon id a chain may have: 1..64 printable ASCII bytes, no blank.
bool IsBeaconId(BytesRef id);
BytesRef BeaconIdOf(const ChainInfo& chain);

enum class ChainInfoProblem {
    kNone,
    kNotJson,         // not one JSON object
    kOtherScheme,     // schemeID missing or another scheme
    kBadPublicKey,    // public_key missing, not 192 hex digits, or not a point of G2
    kBadPeriod,       // period missing or outside 1..3600
    kBadGenesis,      // genesis_time missing, not a whole number, not after 1970 or after kLatestRoundTime
    kBadHash,         // hash missing or not 64 lower-case hex digits
    kBadGroupHash,    // groupHash missing or not 64 lower-case hex digits
    kBadBeaconId,     // metadata.beaconID not a string of 1..64 printable ASCII bytes
    kHashNotOfValues, // the hash does not follow from the values: relays would know the chain by another
};

// Reads a relay's /info answer, and proves it: the hash must follow from
// the values (see ChainHashOf).
ChainInfoProblem ReadChainInfo(BytesRef json, ChainInfo* chain);

// The first round whose time is at or after `moment` (seconds since 1970
// UTC): never a second early. Round 1 for any moment up to genesis.
uint64_t RoundAt(const ChainInfo& chain, int64_t moment);

// The time of a round, genesis + (round - 1) * period; false for round 0
// and for a time after kLatestRoundTime.
bool RoundTime(const ChainInfo& chain, uint64_t round, int64_t* moment);

// Every value alike.
bool SameChain(const ChainInfo& a, const ChainInfo& b);

}  // namespace vesperin
